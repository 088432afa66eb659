// Our stand-in for the system's ASPI manager: host adapters with targets and logical units, the
// execute and disk-information requests with their statuses, and an event that completion signals.
// The ASPI library object talks to it as it would to the system's manager.
#pragma once

#include <atomic>
#include <cstdint>

namespace device {

enum : uint8_t {
    SC_EXEC_SCSI_CMD = 2,
    SC_GET_DISK_INFO = 6,
};

// Request statuses.
enum : uint8_t {
    SS_PENDING = 0x00,
    SS_COMP = 0x01,
    SS_ABORTED = 0x02,
    SS_ABORT_FAIL = 0x03,
    SS_ERR = 0x04,
    SS_INVALID_CMD = 0x80,
    SS_INVALID_HA = 0x81,
    SS_NO_DEVICE = 0x82,
    SS_INVALID_SRB = 0xE0,
    SS_FAILED_INIT = 0xE4,
    SS_ASPI_IS_BUSY = 0xE5,
    SS_BUFFER_TO_BIG = 0xE6,
};

enum : uint8_t {
    SRB_DIR_IN = 0x08,
    SRB_DIR_OUT = 0x10,
    SRB_EVENT_NOTIFY = 0x40,
};

// Status of the target inside an SS_ERR.
inline constexpr uint8_t kTargetCheckCondition = 0x02;

// A manual event the manager signals when a request with SRB_EVENT_NOTIFY completes.
class C_AspiEvent {
public:
    void Set() { m_bSignaled.store(true); }
    bool IsSet() const { return m_bSignaled.load(); }
    // Waits through the platform sleeper, so tests never wait for real.
    bool Wait(uint32_t dwMilliseconds) const;

private:
    std::atomic<bool> m_bSignaled{false};
};

struct SRB_ExecSCSICmd {
    uint8_t SRB_Cmd = SC_EXEC_SCSI_CMD;
    std::atomic<uint8_t> SRB_Status{SS_PENDING};
    uint8_t SRB_HaId = 0;
    uint8_t SRB_Flags = 0;
    uint8_t SRB_Target = 0;
    uint8_t SRB_Lun = 0;
    uint32_t SRB_BufLen = 0;
    uint8_t* SRB_BufPointer = nullptr;
    uint8_t SRB_SenseLen = 0;
    uint8_t SRB_CDBLen = 0;
    uint8_t SRB_HaStat = 0;
    uint8_t SRB_TargStat = 0;
    C_AspiEvent* SRB_PostProc = nullptr;
    uint8_t CDBByte[16] = {};
    uint8_t SenseArea[16] = {};
};

struct SRB_GetDiskInfo {
    uint8_t SRB_Cmd = SC_GET_DISK_INFO;
    std::atomic<uint8_t> SRB_Status{SS_PENDING};
    uint8_t SRB_HaId = 0;
    uint8_t SRB_Target = 0;
    uint8_t SRB_Lun = 0;
    uint8_t SRB_Int13HDriveInfo = 0xFF;
};

class I_AspiManager {
public:
    virtual ~I_AspiManager() = default;
    // Bits 8-15 the status (SS_COMP when the manager works), bits 0-7 the number of host adapters.
    virtual uint32_t GetASPI32SupportInfo() = 0;
    // Starts a request; the status moves from SS_PENDING when it is done.
    virtual void SendASPI32Command(SRB_ExecSCSICmd& srb) = 0;
    virtual void SendASPI32Command(SRB_GetDiskInfo& srb) = 0;
};

// The BIOS drive map through which drive letters are tied to disk units. Category 0x48 is asked
// first, 0x08 when that fails; false for a failed query, carry for one the system refused.
class I_DriveMapService {
public:
    virtual ~I_DriveMapService() = default;
    virtual bool QueryDriveMap(uint8_t byDriveNumber, uint8_t byCategory, uint8_t abBuffer[16],
                               bool* pbCarry) = 0;
};

}  // namespace device
