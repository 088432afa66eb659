// The one ASPI library object: on systems that have no SCSI pass-through it loads the ASPI manager
// and carries commands, disk-information and drive-unit queries to it. This system always has
// pass-through, so the process-wide object stays unloaded and its execute answers 1; tests make
// objects of their own with the flag set and our manager stand-in as the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "device/AspiManager.h"

namespace device {

// An ASPI address: host adapter in bits 16-23, target in bits 8-15, logical unit in bits 0-7.
inline constexpr uint32_t kNoAspiAddress = 0xFFFFFFFF;
constexpr uint32_t MakeAspiAddress(uint8_t byHaId, uint8_t byTarget, uint8_t byLun) {
    return uint32_t{byHaId} << 16 | uint32_t{byTarget} << 8 | byLun;
}

class C_AspiLibrary {
public:
    // Loads the manager; null when it is missing.
    using Loader = std::function<std::unique_ptr<I_AspiManager>()>;

    // The process-wide object: the flag from the platform, which never takes the ASPI road here.
    C_AspiLibrary();
    C_AspiLibrary(bool bAspiFlag, Loader loader, I_DriveMapService* pDriveMap = nullptr);
    virtual ~C_AspiLibrary();

    bool AspiFlag() const { return m_dwAspiFlag != 0; }
    uint32_t AdapterCount() const { return m_dwAdapterCount; }

    // 0, 1, 2, 8 or a sense code; *pdwSenseKey receives the mapped sense code when one is known.
    uint16_t Execute(uint32_t dwAspiAddress, const uint8_t* pCdb, uint8_t byCdbLength, uint8_t byDirection,
                     uint8_t* pBuffer, int32_t i32Length, uint32_t dwTimeout, uint32_t* pdwSenseKey);
    // The BIOS drive number of the unit, 0xFF when the query did not complete.
    uint8_t GetDiskInfo(uint32_t dwAspiAddress);
    // The disk unit behind a drive letter; false when the query fails or the unit is 255 or more.
    bool GetDriveUnit(char cDriveLetter, uint8_t* pbyUnit);

    // The ASPI sense map; kSenseUnknown for a key outside it (the stored code is then left alone).
    static uint16_t MapSense(const uint8_t* pSense, bool* pbKnown);

private:
    bool Load();

    uint32_t m_dwAspiFlag = 0;
    uint32_t m_dwAdapterCount = 0;
    Loader m_loader;
    std::unique_ptr<I_AspiManager> m_library;
    I_AspiManager* m_pSend = nullptr;
    I_DriveMapService* m_pDriveMap = nullptr;
};

C_AspiLibrary& TheAspiLibrary();

}  // namespace device
