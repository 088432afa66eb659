// The mass-storage device manager: the one process-wide object that finds the legacy writer boards,
// proves each genuine, keeps the list of boards found, hands it out as a tagged text and sends one
// vendor command to a board named by its device string. The global functions below work on the
// one instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/DriveLetterList.h"
#include "device/LegacyContext.h"

namespace device {

// What the drive monitor tells the registered target: boards arrived or left.
inline constexpr uint32_t kNotifyBoardsAdded = 21;
inline constexpr uint32_t kNotifyBoardsRemoved = 20;

// The registered receiver of the monitor's notices, called with (message, 21 or 20, 0). It is
// called on the monitor's thread (at registration on the caller's) and must only queue the call
// for its own thread, as a posted message is queued; it must not call back into the manager.
using NotifyTarget = std::function<void(uint32_t dwMessage, uint32_t dwWParam, uint32_t dwLParam)>;

}  // namespace device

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

    // Stores the target and message and starts the drive monitor; when boards are listed already,
    // the target hears of them at once.
    void RegisterNotifyWindow(device::NotifyTarget target, uint32_t dwMessage);
    // Starts the drive monitor when none runs; true when one runs afterwards.
    bool StartThread();
    // Deletes the driver file, tells the monitor to end and waits for it up to 1000 waits of
    // 10 ms; true when it ended (or none ran).
    bool StopThread();
    bool ThreadEnded() const { return m_bThreadEnded; }

    // Writes the program's byte resource (id, type) to the target path, making its folder first;
    // the path becomes the driver file path. 1 written, 0 otherwise.
    uint32_t InstallDriver(const char* pszTargetPath, uint32_t dwResourceId, const char* pszResourceType);
    // Copies the source to the driver file path, every whole 512-byte sector through the sector
    // decryption and the rest unchanged, then deletes the source. The copy replaces the destination
    // only when it is complete, and a failed copy keeps the source; problems are told in a message
    // box. True when copied.
    bool CopyFileDecrypted(const char* pszSourcePath);
    std::string DriverFilePath() const;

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
    // Empties the lists and scans again; the caller holds the manager lock.
    void RescanLocked();
    uint32_t SetOption(uint32_t& dwOption, uint32_t dwValue, uint32_t dwMost, uint32_t dwRefused);
    // The target when one is registered and a board is listed; the caller holds the manager lock.
    device::NotifyTarget ListedTargetLocked() const;
    void ThreadQV_NoDrive();

    uint32_t m_dwTimeout = 20;
    uint32_t m_dwAuthorizeType = 0;
    uint32_t m_dwTableType = 0;
    uint32_t m_dwInternalMode = 0;
    uint32_t m_dwDeviceType = 0;
    std::string m_strProductFilter = "USB-MSDC_DISK_A";
    std::string m_strVendorFilter = "QUORVAN";
    uint32_t m_dwVersionCode = 0;
    uint32_t m_dwWin98Me = 0;
    std::string m_strDriverFilePath;
    std::atomic<bool> m_bNotifyPending{false};
    uint32_t m_dwLastDriveMask = 0;

    // The manager lock: the scans and everything they read.
    mutable std::mutex m_lock;
    C_DriveLetterList m_lists;
    std::optional<platform::scsi::ScsiAccess> m_accessOverride;

    // The drive monitor.
    device::NotifyTarget m_notifyTarget;
    uint32_t m_dwNotifyMessage = 0;
    uint32_t m_dwLastCount = 0;
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bThreadEnded{true};
    std::thread m_thread;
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
void RegisterNotifyWindow(NotifyTarget target, uint32_t dwMessage);
uint32_t InstallDriver(const char* pszTargetPath, uint32_t dwResourceId, const char* pszResourceType);
bool CopyFileDecrypted(const char* pszSourcePath);

}  // namespace device
