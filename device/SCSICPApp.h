// The mass-storage device manager: the one process-wide object that finds the legacy writer boards,
// proves each genuine, keeps the list of boards found, hands it out as a tagged text and sends one
// vendor command to a board named by its device string. The global functions below work on the
// one instance.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "device/DriveLetterList.h"
#include "device/LegacyContext.h"

class CSCSICPApp {
public:
    CSCSICPApp();
    virtual ~CSCSICPApp();

    void InitInstance();

    uint32_t SetPassword(const char* pszAccessCode);
    void SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength, const uint8_t* pProduct,
                                uint32_t dwProductLength);
    uint32_t GetDeviceList(char* pszBuffer, uint32_t* pdwSize);
    uint32_t WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                               uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length, uint32_t* pdwError);
    uint32_t SetCommandTimeout(uint32_t dwSeconds);
    uint32_t SetTableType(uint32_t dwType);
    uint32_t SetAuthorizeType(uint32_t dwType);
    uint32_t SetDeviceType(uint32_t dwType);

    // The tagged list of the boards of the last scan.
    std::string DeviceListText() const;

    uint32_t InternalMode() const { return m_dwInternalMode; }
    const std::string& VendorFilter() const { return m_strVendorFilter; }
    const std::string& ProductFilter() const { return m_strProductFilter; }
    const C_DriveLetterList& Lists() const { return m_lists; }

    // Tests replace the way units are reached; nullopt goes back to the environment's choice.
    void SetScsiAccessForTesting(std::optional<platform::scsi::ScsiAccess> access);
    // Back to the state after construction (options, filters, lists).
    void ResetForTesting();

private:
    device::S_LegacyContext Context() const;

    uint32_t m_dwTimeout = 20;
    uint32_t m_dwAuthorizeType = 0;
    uint32_t m_dwTableType = 0;
    uint32_t m_dwInternalMode = 0;
    uint32_t m_dwDeviceType = 0;
    std::string m_strProductFilter = "USB-MSDC_DISK_A";
    std::string m_strVendorFilter = "QUORVAN";
    uint32_t m_dwVersionCode = 0;
    uint32_t m_dwWin98Me = 0;
    bool m_bNotifyPending = false;
    uint32_t m_dwLastDriveMask = 0;

    mutable std::mutex m_lock;
    C_DriveLetterList m_lists;
    std::optional<platform::scsi::ScsiAccess> m_accessOverride;
};

CSCSICPApp& TheSCSICPApp();

namespace device {

uint32_t SetPassword(const char* pszAccessCode);
void SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength, const uint8_t* pProduct,
                            uint32_t dwProductLength);
uint32_t GetDeviceList(char* pszBuffer, uint32_t* pdwSize);
uint32_t QVAPI_WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                                 uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length,
                                 uint32_t* pdwError);
uint32_t SetCommandTimeout(uint32_t dwSeconds);
uint32_t SetTableType(uint32_t dwType);
uint32_t SetAuthorizeType(uint32_t dwType);
uint32_t SetDeviceType(uint32_t dwType);

}  // namespace device
