// The short-lived object through which the mass-storage device manager talks to one legacy writer
// board: it finds a unit of the board by its device id, sends one SCSI command block with or
// without data through the SCSI executor (three tries), maps CHECK CONDITION sense data to the
// 0x8001-0x8FFF codes, and runs the standard commands and the board's recognition (identification,
// authentication, drive-information table, unit data). A new object serves each command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DriveInfoTable.h"
#include "device/LegacyContext.h"

class C_SCSIDevice {
public:
    static constexpr uint32_t kBufferedLimit = 16384;  // larger transfers are the direct form
    static constexpr uint32_t kTries = 3;
    static constexpr size_t kIdLength = 16;
    static constexpr size_t kInquiryLength = 50;
    static constexpr size_t kUnitDataMax = 48;

    explicit C_SCSIDevice(const device::S_LegacyContext& context);
    virtual ~C_SCSIDevice();
    C_SCSIDevice(const C_SCSIDevice&) = delete;
    C_SCSIDevice& operator=(const C_SCSIDevice&) = delete;

    // The id a unit is addressed by: the first 16 characters of its USB serial number, each
    // character outside the printable range and '<' replaced by '_'.
    static std::string DeviceIdOf(const std::string& serial);
    // Whether a unit's vendor and model are the filter's (letter case and trailing blanks aside).
    static bool MatchesFilter(const std::string& vendor, const std::string& model,
                              const std::string& filterVendor, const std::string& filterProduct);

    // Takes at most 16 bytes of the device string (up to its NUL) as the id of interface slot 0.
    void OpenQVDevice(const char* pszDeviceString, uint32_t dwTimeout);
    // Sets the ASPI addresses of the two unit slots (used on the ASPI road only).
    void SetAspiAddresses(uint32_t dwAddress0, uint32_t dwAddress1);
    void SwapUnits();
    // True when a unit of the board is found (always through interface slot 0).
    bool OpenUnit(uint8_t byUnitIndex);
    uint32_t CloseUnits();

    // 0, 1 (three failed tries), 2 (no unit), 6 (negative length) or a sense code. Direction 0 is
    // data in, 1 data out or none. Incoming data reach the buffer only on success.
    uint16_t SendCommand(const uint8_t* pCdb, uint8_t byCdbLength, uint8_t byDirection, uint8_t* pBuffer,
                         int32_t i32Length, uint32_t dwTimeout, uint8_t byUnitIndex);
    uint16_t GetSenseKeyResult(const uint8_t* pSense, size_t length);

    // One unit on the board's SCSI host adapter: its address and what its identification says.
    struct S_AdapterUnit {
        int iChannel = -1;
        int iTarget = -1;
        int iLun = -1;
        int iType = -1;  // peripheral type, -1 unknown
        std::string vendor, model, revision;
        std::string node;  // its SCSI generic node
    };
    struct S_AdapterInquiry {
        int iHost = -1;
        std::vector<S_AdapterUnit> units;  // in node order
    };
    static constexpr uint32_t kAdapterInquiryOk = 0;
    static constexpr uint32_t kAdapterInquiryFailed = 1;  // the system error is in AdapterError()
    static constexpr uint32_t kAdapterNoHandle = 3;       // the board has no unit
    // The units of the host adapter the board's unit (found as OpenUnit finds it) sits on, read
    // from the SCSI layer's description of its devices.
    uint32_t AdapterInquiry(S_AdapterInquiry* pOut);
    int AdapterError() const { return m_iAdapterError; }

    uint32_t TestUnitReady();
    uint32_t Inquiry(uint8_t abOut[kInquiryLength]);
    uint32_t WriteProtectTest();

    // Recognition.
    // Whether 50 bytes of INQUIRY data carry the identification the mode accepts: "QV-PROD." at
    // bytes 36-43, or in internal mode "1.00" or "2.00" and "QV-TOOLS" at bytes 32-43.
    static bool IdentificationMatches(const uint8_t* pInquiry, size_t length, bool bInternalMode);
    bool IsQVDevice();
    uint32_t AuthenticateDevice();
    uint32_t AuthenticateDeviceShort();
    uint32_t ReadDriveInfoTable(uint8_t* pCopy512);
    uint32_t ReadUnitIndex(uint8_t* pbyIndex);
    // n (at most 48) bytes of unit data at an index.
    uint32_t ReadUnitData(uint8_t byIndex, uint8_t* pBuffer, uint32_t dwLength);
    const std::string& GetSerialText() const { return m_table.m_strSerial; }
    void GetIdentificationTexts(std::string* pVendor, std::string* pProduct, std::string* pRevision) const;
    const C_DriveInfoTable& Table() const { return m_table; }
    // 1 "1.00" tools board, 2 "2.00" tools board, 3 any other, 0 when no unit opens.
    uint32_t GetBoardKind();

    uint32_t SenseKey() const { return m_dwSenseKey; }
    const uint32_t* DeviceWords() const { return m_adwDeviceWords; }

private:
    struct UnitSlot {
        uint8_t byDriveLetter = 0;
        uint32_t dwAspiAddress = 0xFFFFFFFF;
    };
    struct InterfaceSlot {
        char szId[kIdLength + 1] = {};
        std::string node;  // the unit found for the id; empty when none
    };

    bool WalkInterfaces();
    // The standard commands: open slot 0, send, close.
    uint32_t OpenSendClose(const uint8_t* pCdb, uint8_t byCdbLength, uint8_t byDirection, uint8_t* pBuffer,
                           int32_t i32Length, uint32_t* pdwResult);

    device::S_LegacyContext m_context;
    uint32_t m_dwAspiFlag = 0;
    uint32_t m_dwSenseKey = 0;
    UnitSlot m_aUnits[2];
    InterfaceSlot m_aInterfaces[2];
    uint32_t m_adwDeviceWords[3] = {};
    C_DriveInfoTable m_table;
    uint8_t m_abReply[513] = {};
    uint32_t m_dwTimeout = 20;
    int m_iAdapterError = 0;
};
