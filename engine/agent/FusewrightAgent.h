// The agent object: the one parameter object that holds everything a writer download needs. It
// keeps the selected body, the program file with its size, address range and checksums, the
// operations the user chose and what the body allows, the per-chip extras (A/D and oscillator
// trim, OTP LED, serial numbers, program-count limit, text show), the writer IDs and the password
// of an exported mass-production package, the generated parts of the download image, and the
// reference-file paths and name lists of the program's INI file.
//
// A program window makes one agent and keeps it to the end. The window's pages and dialogs only
// call the setters; the writer-process layer, the configuration file and the export read the
// set-up back through the getters. The agent does no device work, shows nothing and takes no
// lock: it is used on one thread at a time.
//
// Setters return 1. Getters return the value, a copy of a text or list, or a fresh copy of a
// buffer that the caller owns (null with size 0 when nothing is held). Operations write "=> " and
// "<= " lines at level 3; the mass-production password never reaches the log.
//
// The temporary program file whose path the agent holds is the agent's: it is deleted when the
// path is replaced, when the set-up is reset and when the agent is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actions/BodyListData.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/AgentObjectFields.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/agent/PartNameList.h"
#include "engine/agent/TimeTagInfo.h"
#include "engine/agent/VersionListInfo.h"
#include "foundation/common/CLString.h"
#include "foundation/common/QVDebugLib.h"

class C_FusewrightAgent {
public:
    // The extension data of a mass-production package header, kept as one record.
    static constexpr uint32_t kExtensionExportInfoSize = 2048;
    using ExtensionExportInfo = std::array<uint8_t, kExtensionExportInfoSize>;
    // Present flag, address, two words with the eight ID bytes, number of valid ID bytes.
    static constexpr int kUniqueIDDataCount = 5;
    using UniqueIDData = std::array<uint32_t, kUniqueIDDataCount>;
    // Slots of the part table: one per part name, the rest never used.
    static constexpr int kPartSlotCount = 31;
    // The identity texts: this many leading bytes, padded with zeros, decide whether a text is
    // blank (all 0x00 or all 0xFF).
    static constexpr size_t kIdentityCompareLength = 32;

    // Binds the debug log (made under the name "Fusewright" when no component has made it),
    // then OnInitNormalParameters() and OnInitParameters(TRUE).
    C_FusewrightAgent();
    // Deletes the temporary program file the agent holds.
    virtual ~C_FusewrightAgent();
    C_FusewrightAgent(const C_FusewrightAgent&) = delete;
    C_FusewrightAgent& operator=(const C_FusewrightAgent&) = delete;

    // The state of normal mode: operations and enables, Ext. Bridge settings, on-line mode and the
    // authorisation flags, OTP LED action, debug flags, configuration type, language, DFU
    // version, sector offset, option flags, the four name lists and an empty part table.
    int32_t OnInitNormalParameters();
    // The set-up of one download: program file (its temporary file deleted), addresses, sizes and
    // checksums, device parameters, program limit, trims, serial numbers, charge time, text show,
    // OTP LED number, block-information, upload and compare paths, upload data, top-side mark,
    // writer IDs, mass-production title and logo, low-VDD verify and unique-ID data. A non-zero
    // bInitAllParameters also forgets the selected body.
    int32_t OnInitParameters(int32_t bInitAllParameters);

    // ---- Plain fields (see AgentObjectFields.h) ----
#define FW_AGENT_ACCESS_SetGet(type, name, param, log) \
    FW_AGENT_SETTER(type, name, param, log) FW_AGENT_GETTER(type, name)
#define FW_AGENT_ACCESS_Get(type, name, param, log) FW_AGENT_GETTER(type, name)
#define FW_AGENT_ACCESS_Set(type, name, param, log) FW_AGENT_SETTER(type, name, param, log)
#define FW_AGENT_ACCESS_None(type, name, param, log)
#define FW_AGENT_SETTER(type, name, param, log)                                \
    int32_t Set##name(const type& param) {                                     \
        return StoreValue(m_##name, param, "Set" #name, #param, LogMode::log); \
    }
#define FW_AGENT_GETTER(type, name) \
    type Get##name() const {        \
        return m_##name;            \
    }
#define FW_AGENT_ACCESSORS(type, name, initial, reset, access, param, log) \
    FW_AGENT_ACCESS_##access(type, name, param, log)
    FW_AGENT_VALUES(FW_AGENT_ACCESSORS)
    FW_AGENT_PATHS(FW_AGENT_ACCESSORS)
#undef FW_AGENT_ACCESSORS
#undef FW_AGENT_GETTER
#undef FW_AGENT_SETTER
#undef FW_AGENT_ACCESS_None
#undef FW_AGENT_ACCESS_Set
#undef FW_AGENT_ACCESS_Get
#undef FW_AGENT_ACCESS_SetGet

    // ---- Body and program file ----

    // Resets the set-up first when bInitParameter is non-zero; makes body the selected body; in
    // normal mode takes the enables and the body name from it, and with bInitParameter also the
    // address range, the A/D trim threshold and the charge time.
    int32_t SetBodyInfo(C_WriterDaughterBoardInfo* body, int32_t bIsNormalMode, int32_t bInitParameter);
    C_WriterDaughterBoardInfo* GetBodyInfo() const {
        return m_pBodyInfo;
    }
    // Stores the body name and copies it into the top-side mark.
    int32_t SetBodyName(const C_CLString& BodyName);
    // Stores the path, sets the start address 0 and takes the file's size; a file that cannot be
    // opened gives size 0, checksum 0 and end address 0.
    int32_t SetFilePath(const C_CLString& FilePath);
    // Deletes the previous temporary file (unless it is the same file), stores the path and takes
    // the file's size; one that cannot be opened gives size 0 and temporary checksum 0.
    int32_t SetTempFilePath(const C_CLString& TempFilePath);
    // The number and its text ("%04x").
    int32_t SetStartAddress(uint32_t dwStartAddress);
    int32_t SetEndAddress(uint32_t dwEndAddress);
    // The end-address text read as hexadecimal; the result is also stored as the end address.
    uint32_t GetEndAddress();

    // Values of the selected body; 0 without a body unless told otherwise.
    uint32_t GetStartAddressDisableStatus() const;
    uint32_t GetEndAddressDisableStatus() const;
    // 1 when a body is selected.
    uint32_t GetEnableExportFeatureStatus() const;
    uint32_t GetDisableSelectBodyFunctionStatus() const;
    uint32_t GetDisableLoadFileFunctionStatus() const;
    uint32_t GetDisableDownloadFunctionStatus() const;
    uint32_t GetDisableReadSettingFunctionStatus() const;
    // 1 without a body.
    uint32_t GetDisableOperationModeFunctionStatus() const;
    // 1 when the body's ProgramLimit value is 1.
    uint32_t GetOTPLEDSupportStatus() const;
    // The body's second read-VDD text; empty without a body.
    C_CLString GetBodyScribe2ReadVdd2() const;

    // ---- Modes and operations with rules ----

    // Stores the option word; the second option word becomes 0.
    int32_t SetSpecialOptionFlag(uint32_t dwFlagValue);
    // Stores the flag and, with a body, fits Ext. Bridge to the body's Ext. Bridge mode.
    int32_t SetOnlineModeEnable(int32_t bEnable);
    // Milliseconds, stored within 0 to 0xFFFFFFFF.
    int32_t SetExtBridgeTimeout(int64_t i64ExtBridgeTimeout);

    // ---- Per-chip extras ----

    // The action; with the action on the size (0 turns the action off), with it off 0x100000.
    int32_t SetProgramTimeLimit(uint32_t dwProgramLimitTimeSize, int32_t bProgramTimeLimitAction);
    // Replaces the serial-number group; with the action on the program limit becomes the number
    // of serial numbers.
    int32_t SetSerialNumber(int32_t i32Length, int32_t i32SerialType, uint32_t dwStartAddress,
                            int32_t i32ActualSize, uint32_t dwCSVVersion, const TextList& SerialNumberList,
                            int32_t bSerialNumberAction, int32_t bIsModified);
    // Off clears the group and, unless the body supports the OTP LED, the program-limit size.
    int32_t SetSerialNumberAction(int32_t bSerialNumberAction);
    // Replaces out with the list, whatever the action.
    void GetSerialNumberListArray(TextList& out) const;
    // Replaces out with the list only while the action is on.
    void GetSerialNumberAryList(TextList& out) const;
    // The number of serial numbers while the action is on, else 0.
    int32_t GetSerialNumberCount() const;
    // Both set when both are non-zero, else both 0.
    int32_t SetOTPLEDNumber(uint32_t dwNumber, int32_t bOTPLEDAction);
    // The action; the group's defaults (threshold from the body), or with the action on every
    // value as given.
    int32_t SetADTrim(const C_CLString& strVDDVoltage, int32_t i32RefVoltageIndex,
                      const C_CLString& strTargetVoltage, int32_t i32InternalCLKIndex, int32_t i32SHCLKIndex,
                      int32_t i32ADCLKIndex, const C_CLString& strThreshold, const C_CLString& strADValue,
                      int32_t i32VDDIdealValue, int32_t bADTrimAction);
    int32_t SetOSCTrim(uint32_t dwOSCTrimFrequency, const C_CLString& strOSCTrimPercentPositive,
                       const C_CLString& strOSCTrimPercentNegative, int32_t bOSCTrimAction);
    // The action; the text only while the action is on.
    int32_t SetTextShow(const C_CLString& strTextShow, int32_t bTextShowAction);

    // ---- Identity texts: a text whose first 32 bytes (zero-padded) are all 0x00 or all 0xFF is
    // stored as the empty text ----
    int32_t SetPasswordForMassProduction(const C_CLString& PasswordForMassProduction);
    int32_t SetDeviceWriterID(const C_CLString& DeviceWriterID);
    int32_t SetOldWriterID(const C_CLString& OldWriterID);
    int32_t SetNewWriterID(const C_CLString& NewWriterID);
    // The top-side mark; an empty mark first becomes the first non-empty part of the body name
    // between "/" (and stays empty when there is none).
    C_CLString GetTopSideMatk();
    // The stored title, or the default title when it is empty.
    C_CLString GetFusewrightMPTitleName() const;
    // The logo file's name when the logo path names an existing file, else the stored name.
    C_CLString GetFusewrightMPLogoFileName() const;

    // ---- Generated data and records ----

    // The slot of the part name (letter case counts) gets a fresh zero-filled buffer of size
    // bytes with a copy of data; without data it stays zero-filled. Another name changes nothing.
    int32_t SetPartData(const char* PartName, const uint8_t* data, uint32_t size);
    // The same, taking the bytes over instead of copying them.
    int32_t SetPartData(const char* PartName, std::vector<uint8_t>&& data);
    // The part as held, without a copy (empty for another name). Parts are never changed in place:
    // a later set gives the agent a new buffer and leaves this one as it is.
    using SharedPart = std::shared_ptr<const std::vector<uint8_t>>;
    SharedPart SharedPartData(const char* PartName, uint32_t* size = nullptr) const;
    // A copy of the part and its size, or null and 0.
    std::unique_ptr<uint8_t[]> GetPartData(const char* PartName, uint32_t* size) const;
    int32_t SetDeviceParameterSetting(const uint16_t* words, uint32_t SettingSize);
    std::unique_ptr<uint16_t[]> GetDeviceParameterSetting(uint32_t* count) const;
    // A copy in a buffer first filled with 0xFF.
    int32_t SetUploadData(const uint8_t* data, uint32_t DataSize);
    std::unique_ptr<uint8_t[]> GetUploadData(uint32_t* size) const;

    // The window's part list; kept as a pointer, not copied.
    int32_t SetPartInfoHeader(tagPartInfoHeader* header);
    tagPartInfoHeader* GetPartInfoHeader() const {
        return m_pPartInfoHeader;
    }
    // Keeps the record of the current download; null empties the record held, if any.
    int32_t SetTimeTagInfo(tagTimeTagInfo* record);
    tagTimeTagInfo* GetTimeTagInfo() const {
        return m_pTimeTagInfo;
    }
    int32_t SetVersionListInfo(const tagVersionListInfo& info);
    void GetVersionListInfo(tagVersionListInfo& out) const {
        out = m_VersionListInfo;
    }
    int32_t SetExtensionExportInfo(const ExtensionExportInfo& record);
    void GetExtensionExportInfo(ExtensionExportInfo& out) const {
        out = m_ExtensionExportInfo;
    }
    int32_t SetUniqueIDData(uint32_t dwFlag, uint32_t dwAddress, uint32_t dwID0, uint32_t dwID1,
                            uint32_t dwValidBytes);
    void GetUniqueIDData(UniqueIDData& out) const {
        out = m_UniqueIDData;
    }
    uint32_t GetUniqueIDFlag() const {
        return m_UniqueIDData[0];
    }

    // ---- Paths and lists ----

    // Stores the path and reads the user-area sector offset from the boot-header file, taken as
    // relative to the program folder (an HDB file is decoded first). A file that cannot be read
    // or ends before the offset field leaves the offset as it was.
    int32_t SetBootHeaderFilePath(const C_CLString& FilePath);

    // The name lists (see AgentObjectFields.h).
#define FW_AGENT_LIST_ACCESSORS(name)                  \
    int32_t Set##name(const TextList& list) {          \
        return StoreList(m_##name, list, "Set" #name); \
    }                                                  \
    void Get##name(TextList& out) const {              \
        out = m_##name;                                \
    }
    FW_AGENT_LISTS(FW_AGENT_LIST_ACCESSORS)
#undef FW_AGENT_LIST_ACCESSORS

    // Copy the body series table in or out (see tagBodyListData::CopyTo).
    int32_t SetBodyListData(const tagBodyListData& table);
    void GetBodyListData(tagBodyListData& out) const;

private:
    enum class Reset { Normal, Setup, Keep };
    enum class LogMode { Logged, Quiet };

    template <typename T>
    int32_t StoreValue(T& field, const T& value, const char* op, const char* param, LogMode log) {
        if (log == LogMode::Logged) {
            LogValue(op, param, value);
        }
        field = value;
        if (log == LogMode::Logged) {
            LogExit(op);
        }
        return 1;
    }
    // The entry line of a one-argument operation, in the format of the value's type.
    void LogValue(const char* op, const char* param, int32_t value) const;
    void LogValue(const char* op, const char* param, uint32_t value) const;
    void LogValue(const char* op, const char* param, uint16_t value) const;
    void LogValue(const char* op, const char* param, int64_t value) const;
    void LogValue(const char* op, const char* param, const C_CLString& value) const;
    void LogExit(const char* op) const;
    int32_t StoreList(TextList& field, const TextList& list, const char* op);
    // The part of the slot becomes data (none when it is empty).
    void StorePart(int slot, std::vector<uint8_t>&& data);
    // A fresh copy of a held buffer and its count (null and 0 when it is empty), with the exit line.
    template <typename T>
    std::unique_ptr<T[]> HandOut(const std::vector<T>& held, uint32_t* count, const char* op,
                                 const char* sizeName) const;
    // Stores an address and its text ("%04x").
    int32_t StoreAddress(uint32_t& number, C_CLString& text, uint32_t value, const char* op,
                         const char* param);

    // The fields of one reset group get their initial values.
    void ResetFields(Reset group);
    // Stores an identity text by the blank rule.
    int32_t StoreIdentity(C_CLString& field, const C_CLString& value, const char* op, const char* param);
    // Deletes the temporary program file when the path names one.
    void DeleteTempFile() const;

    C_QVDebugLib* m_pDebugLog = nullptr;
    C_WriterDaughterBoardInfo* m_pBodyInfo = nullptr;
    tagPartInfoHeader* m_pPartInfoHeader = nullptr;
    tagTimeTagInfo* m_pTimeTagInfo = nullptr;

#define FW_AGENT_FIELD(type, name, initial, reset, access, param, log) type m_##name = initial;
    FW_AGENT_VALUES(FW_AGENT_FIELD)
    FW_AGENT_PATHS(FW_AGENT_FIELD)
#undef FW_AGENT_FIELD

    tagVersionListInfo m_VersionListInfo;
    ExtensionExportInfo m_ExtensionExportInfo{};
    tagBodyListData m_BodyListData;
    UniqueIDData m_UniqueIDData{};

    TextList m_SerialNumberList;
#define FW_AGENT_LIST_FIELD(name) TextList m_##name;
    FW_AGENT_LISTS(FW_AGENT_LIST_FIELD)
#undef FW_AGENT_LIST_FIELD

    // Owned buffers; an empty vector holds nothing.
    std::vector<uint16_t> m_DeviceParameterSetting;
    SharedPart m_PartData[kPartSlotCount];  // null while a part is empty
    std::vector<uint8_t> m_UploadData;
};
