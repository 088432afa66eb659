// One body description file ("<name>.dev" in the DeviceInfo folder) in memory: the body's memory
// layout, programming voltages as step indexes, modes, delays and time-outs, feature switches,
// trim and checksum settings, reserved code ranges, check patterns for program images and the
// seventeen action lists. The file is an INI file, possibly stored encrypted; it is read key by
// key with the profile rules (names without regard to case, the first occurrence wins, a missing
// key gives its default, a value cut to its buffer less one character).
//
// Numbers follow the common rule: hexadecimal after the first "0x" or "0X" in the value, else
// decimal, unsigned 32-bit, stopping at the first non-digit; no digits give 0. A narrower field
// keeps the low bits: "u8" the low byte, "flag" a 32-bit field that receives the low byte,
// "flag16" one that receives the low 16 bits. Decimal fractions are read without regard to the
// locale.
//
// The value keys are declared in the tables below, one row per key in file order:
// X(key, field type, stored bits, value buffer, default text, value that replaces a parsed 0).
// Each row gives a field and an accessor Get<key>() returning the field as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/DataFileDecrypter.h"
#include "engine/actions/WriterAction.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

#define FW_BODY_DEVICE_INFO_VALUES(X)                        \
    X(BoardID, uint16_t, 16, 32, "", 0)                      \
    X(SupportICCount, uint8_t, 8, 32, "", 0)                 \
    X(MemorySize, uint32_t, 32, 32, "", 0)                   \
    X(WriterTypeSupport, uint8_t, 8, 32, "", 0)              \
    X(PowerPinCheck, uint8_t, 8, 32, "", 0)                  \
    X(OpenSocketDetect, uint8_t, 8, 32, "", 0)               \
    X(WriterCMDAfterVDDVPPOn, uint8_t, 8, 32, "", 0)         \
    X(VPPOnDelayAfterVDDOn, uint8_t, 8, 32, "", 0)           \
    X(VDDStepIndex, uint8_t, 8, 32, "", 0)                   \
    X(VPPStepIndexFor1To8Adaptor, uint8_t, 8, 32, "", 0)     \
    X(VPPStepIndex, uint8_t, 8, 32, "", 0)                   \
    X(ReadVPPStepIndex, uint8_t, 8, 32, "", 0)               \
    X(ReadVDDStepIndex, uint8_t, 8, 32, "", 0)               \
    X(ReadVPPStepIndexFor1To8Adaptor, uint8_t, 8, 32, "", 0) \
    X(ReadOTPVPPOn, uint32_t, 8, 32, "", 0)                  \
    X(PageMode, uint8_t, 8, 32, "", 0)                       \
    X(NormalMode, uint8_t, 8, 32, "", 0)                     \
    X(SPlusOTPMode, uint8_t, 8, 32, "", 0)                   \
    X(MCUSpecialMode, uint8_t, 8, 32, "", 0)                 \
    X(ProgramWithVerify, uint8_t, 8, 32, "", 0)              \
    X(ReadSleepTime, int32_t, 32, 32, "", 0)                 \
    X(WriteSleepTime, int32_t, 32, 32, "", 0)                \
    X(DefaultClockFreq, uint32_t, 32, 32, "", 0)             \
    X(ReadClockFreq, uint32_t, 32, 32, "", 0)                \
    X(SupportStandAlone, uint32_t, 8, 32, "", 0)             \
    X(SupportErase, uint32_t, 8, 32, "", 0)                  \
    X(SupportWriteBody, uint32_t, 8, 32, "", 0)              \
    X(SecurityEnable, uint32_t, 16, 32, "", 0)               \
    X(SupportHDBFile, uint32_t, 16, 32, "", 0)               \
    X(NeedCheckBodyID, uint32_t, 8, 32, "", 0)               \
    X(SupportCheckIF, uint32_t, 8, 32, "", 0)                \
    X(InfoCommand, uint8_t, 8, 32, "", 0)                    \
    X(MTPSetVDDInFirmware, uint8_t, 8, 32, "", 0)            \
    X(MemoryType, uint8_t, 8, 32, "", 0)                     \
    X(MTPProgramMode, uint8_t, 8, 32, "", 0)                 \
    X(EraseCheckBodyID, uint8_t, 8, 32, "", 0)               \
    X(StandAloneNeedOffset, uint8_t, 8, 32, "", 0)           \
    X(StandAloneProgramOffset, uint32_t, 32, 32, "", 0)      \
    X(SupportWriteSN, uint32_t, 8, 32, "", 0)                \
    X(NeedCheckBinTag, uint32_t, 32, 32, "", 0)              \
    X(DisaplyProgramAreaCheckSum, uint32_t, 8, 32, "", 0)    \
    X(DisableUpload, uint32_t, 16, 32, "", 0)                \
    X(SoftwareCtrlVDD, uint32_t, 16, 32, "", 0)              \
    X(WriteEndDelay, uint16_t, 16, 32, "", 0)                \
    X(ReadEndDelay, uint16_t, 16, 32, "", 0)                 \
    X(SCKLowEn, uint16_t, 16, 32, "", 0)                     \
    X(MinimumFPGAVersion, uint8_t, 8, 32, "", 0)             \
    X(QVInfoStartAddr, uint32_t, 32, 32, "", 0)              \
    X(QVInfoEndAddr, uint32_t, 32, 32, "", 0)                \
    X(DelayAfterReset, uint8_t, 8, 32, "5", 0)               \
    X(DelayAfterEnterMode, uint8_t, 8, 32, "30", 0)          \
    X(EraseCount, uint8_t, 8, 32, "", 4)                     \
    X(SupportWriteBodyCount, uint8_t, 8, 256, "", 0)         \
    X(SupportHDBFileOnly, uint32_t, 16, 32, "", 0)           \
    X(SupportBitReverse, uint32_t, 16, 32, "", 0)            \
    X(SupportUploadOnly, uint32_t, 16, 32, "", 0)            \
    X(FPGATimeout, uint8_t, 8, 32, "", 4)                    \
    X(RetryCount, uint8_t, 8, 32, "", 1)                     \
    X(SupportReadHDBFileFromOTP, uint8_t, 8, 32, "0", 0)     \
    X(SecurityCheckValue, uint32_t, 32, 32, "", 0)           \
    X(VerifyVDDSpecialMode, uint8_t, 8, 32, "", 0)           \
    X(VerifyVDD0StepIndex, uint8_t, 8, 32, "", 0)            \
    X(VerifyVDD1StepIndex, uint8_t, 8, 32, "", 0)            \
    X(VerifyVDD2StepIndex, uint8_t, 8, 32, "", 0)            \
    X(MemoryTypeForToolUsed, uint8_t, 8, 32, "", 0)          \
    X(ForceCheckFPGAVersion, uint32_t, 8, 32, "", 0)         \
    X(ShowWarningOverSupportICs, uint8_t, 8, 32, "", 0)

#define FW_BODY_SECURITY_INFO_VALUES(X)         \
    X(SecurityAddress, uint32_t, 32, 32, "", 0) \
    X(SecurityBitPos, uint8_t, 8, 32, "", 0)

#define FW_BODY_CODE_INFO_VALUES(X)                  \
    X(CodeSize, uint32_t, 32, 32, "", 0)             \
    X(StandAloneCodeOffset, uint32_t, 32, 32, "", 0) \
    X(StandAloneNeedReadBeforeAction, uint32_t, 32, 32, "", 0)

#define FW_BODY_FUSEWRIGHT_INFO_VALUES(X)                              \
    X(ShowTest, uint8_t, 8, 32, "", 0)                                 \
    X(ProgramLimit, uint8_t, 8, 32, "", 0)                             \
    X(SupportSpaceCheck, uint32_t, 16, 32, "", 0)                      \
    X(SupportSerialNumber, uint32_t, 8, 32, "", 0)                     \
    X(RWMHCLKDelayEnable, uint32_t, 8, 32, "", 0)                      \
    X(SupportSecurityPOREnable, uint32_t, 8, 32, "", 0)                \
    X(SupportSecurityFastVerify, uint32_t, 8, 32, "", 0)               \
    X(SupportSecurityByteCovered, uint32_t, 8, 32, "", 0)              \
    X(SecurityVerifyValue, uint8_t, 8, 32, "", 0)                      \
    X(DelayBeforeStopBit, uint8_t, 8, 32, "", 0)                       \
    X(ScribeIIInformationBlockMode, uint8_t, 8, 32, "0", 0)            \
    X(OSCTrimFrequency, uint32_t, 32, 32, "", 0)                       \
    X(OSCTrimPercentDefaultIndex, uint8_t, 8, 32, "0", 0)              \
    X(EnableOSCTrimSetting, uint32_t, 8, 32, "", 0)                    \
    X(ScribeIIOperationMode, uint8_t, 8, 32, "02", 0)                  \
    X(ScribeIIEnableUpload, uint32_t, 8, 32, "", 0)                    \
    X(SupportSuperSpeedMode, uint32_t, 8, 32, "", 0)                   \
    X(SupportOfflineModifySecure, uint32_t, 8, 32, "", 0)              \
    X(ScribeIIDisableOnlineMode, uint32_t, 8, 32, "", 0)               \
    X(CRCBlankCheckCheckSum, uint32_t, 32, 32, "", 0)                  \
    X(MemoryStartAddress, uint32_t, 32, 32, "", 0)                     \
    X(WriteEndMicroSecDelay, uint16_t, 16, 32, "", 0)                  \
    X(ScribeIIEnableOptionTool, uint32_t, 8, 32, "", 0)                \
    X(BlockInfoSize, uint32_t, 32, 32, "", 0)                          \
    X(ADTrimValSetupEn, uint8_t, 8, 32, "", 0)                         \
    X(ADTrimSupportInternalClockCount, uint8_t, 8, 256, "", 0)         \
    X(ADTrimInternalClockDefaultIndex, uint8_t, 8, 256, "", 0)         \
    X(ADTrimSupportSHCKLClockCount, uint8_t, 8, 256, "", 0)            \
    X(ADTrimSHCKLClockDefaultIndex, uint8_t, 8, 256, "", 0)            \
    X(ADTrimSupportADCLKClockCount, uint8_t, 8, 256, "", 0)            \
    X(ADTrimADCLKClockDefaultIndex, uint8_t, 8, 256, "", 0)            \
    X(HardwareCheckSumBitMode, uint32_t, 32, 256, "", 0)               \
    X(HardwareCheckSumMask, uint32_t, 32, 256, "", 0)                  \
    X(ScribeIIPageModeForce, uint8_t, 8, 32, "02", 0)                  \
    X(SupportCheckVirtualBodyID, uint8_t, 8, 32, "", 0)                \
    X(LowVDDVerifyDefaultEnable, uint32_t, 8, 32, "", 0)               \
    X(Scribe2VerifyMode, uint8_t, 8, 32, "", 0)                        \
    X(Scribe2DisableBeginAddressSetting, uint32_t, 8, 32, "", 0)       \
    X(Scribe2DisableEndAddressSetting, uint32_t, 8, 32, "", 0)         \
    X(Scribe2EnableExportFeature, uint32_t, 8, 32, "", 0)              \
    X(OSCTrimAlreadyCheckMode, uint8_t, 8, 32, "", 0)                  \
    X(OSCTrimAlreadyPermill, uint8_t, 8, 32, "", 0)                    \
    X(EnableOSCTrimModifyFrequency, uint32_t, 8, 32, "", 0)            \
    X(ModifyFrequencyToleranceRate, uint16_t, 16, 32, "", 0)           \
    X(DisableSelectBodyFunction, uint32_t, 8, 32, "", 0)               \
    X(DisableLoadFileFunction, uint32_t, 8, 32, "", 0)                 \
    X(DisableDownloadFunction, uint32_t, 8, 32, "", 0)                 \
    X(DisableReadSettingFunction, uint32_t, 8, 32, "", 0)              \
    X(DisableBlankCheckFunction, uint32_t, 8, 32, "", 0)               \
    X(DisableProgramFunction, uint32_t, 8, 32, "", 0)                  \
    X(DisableVerifyFunction, uint32_t, 8, 32, "", 0)                   \
    X(DisableOperationModeFunction, uint32_t, 8, 32, "", 0)            \
    X(SetDefaultBlankCheckActionEnable, uint32_t, 8, 32, "", 0)        \
    X(HardwareChecksumReserveValue, uint8_t, 8, 256, "0xFF", 0)        \
    X(Scribe2RedoTimes, uint8_t, 8, 256, "0x02", 0)                    \
    X(Scribe2SupportType1, uint32_t, 32, 256, "", 0)                   \
    X(Scribe2SupportType2, uint32_t, 32, 256, "", 0)                   \
    X(TargetIDMask, uint32_t, 32, 32, "0xFFFFFFFF", 0)                 \
    X(HardwareChecksumLoopsetNum, uint32_t, 32, 32, "0x00", 0)         \
    X(VDDTargetBoardChargeTime, uint16_t, 16, 32, "", 0)               \
    X(DisableSettingVDDTargetBoardChargeTime, uint32_t, 32, 32, "", 0) \
    X(GetChecksumFromUploadFile, uint32_t, 8, 32, "", 0)

// Text keys of [FusewrightInfo]: X(section, key, value buffer). The two hint messages lose a
// comment after ";".
#define FW_BODY_TEXTS(X)                                     \
    X("FusewrightInfo", ScribeIIFirmwareFile, 64)            \
    X("FusewrightInfo", ScribeIIInformationBlockFile, 64)    \
    X("FusewrightInfo", ScribeIIMultiBin0FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin1FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin2FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin3FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin4FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin5FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin6FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin7FilePath, 64)       \
    X("FusewrightInfo", ScribeIIMultiBin8FilePath, 64)       \
    X("FusewrightInfo", ScribeIIConfigData0FilePath, 64)     \
    X("FusewrightInfo", ScribeIIConfigData1FilePath, 64)     \
    X("FusewrightInfo", ScribeIIConfigData2FilePath, 64)     \
    X("FusewrightInfo", ScribeIIConfigData3FilePath, 64)     \
    X("FusewrightInfo", ScribeIIConfigData4FilePath, 64)     \
    X("FusewrightInfo", HintPictureFilePath, 64)             \
    X("FusewrightInfo", Scribe2SupportType1HintMessage, 128) \
    X("FusewrightInfo", ScribeIISupportTypeSelBodyHintMsg, 128)

// Voltage texts: the number with two decimals, or the rule of an absent number (see Load).
#define FW_BODY_VOLTAGES(X) \
    X(Scribe2ReadVdd)       \
    X(Scribe2ProgVdd)       \
    X(Scribe2ReadVpp)       \
    X(Scribe2ProgVpp)       \
    X(Scribe2ReadVdd2)      \
    X(ADTrimThreadhold)

// A reserved code range of [CodeInfo]: "offset,length[,fill]".
struct tagReservedInfo {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t fill = 0xFF;
};

// One entry of a clock list of [FusewrightInfo]: "text,number".
struct tagBodyClockEntry {
    C_CLString text;
    uint8_t value = 0;
};

// One check pattern of [BinaryFileCheckPattern]: "address,byte".
struct tagCheckPattern {
    uint32_t address = 0;
    uint8_t value = 0;
};

// The seventeen action sections, in reading order.
enum class BodyActionSection : int {
    WriteToSDC,
    OTPProgram,
    OTPBlankCheck,
    OTPVerify,
    OTPFusewrightVerify,
    OTPUpload,
    QuickOTPBlankCheck,
    QuickOTPVerify,
    OTPUploadInfo,
    OTPProgramInfo,
    OTPProgramSecurity,
    OTPErase,
    OTPCheckID,
    OTPSecurityCheck,
    MTPErase,
    OTPLotNoCheck,
    OTPS2Program,
};
inline constexpr int kBodyActionSectionCount = 17;

using WriterActionList = C_CLArray<C_WriterAction*>;
using TextList = C_CLElementArray<C_CLString>;

// How the last Load went.
enum class BodyFileStatus {
    NotLoaded,
    Loaded,               // read directly
    LoadedFromDecrypted,  // read from a deciphered copy
    Missing,              // no such file: every value is its default
    NotDeciphered,        // encrypted and not deciphered: every value is its default
    CodeSizeRefused,      // read, but its code size is larger than the writer's application area,
                          // so the body keeps a code size of 0
};

class C_WriterDaughterBoardInfo {
public:
    // The largest counts taken from a file; a greater count is cut to these and noted.
    static constexpr int kMaxReservedRanges = 256;
    static constexpr int kMaxCheckPatterns = 255;
    static constexpr int kHardwareCheckSums = 8;
    static constexpr int kMaxActionLines = 256;

    C_WriterDaughterBoardInfo();
    virtual ~C_WriterDaughterBoardInfo();
    C_WriterDaughterBoardInfo(const C_WriterDaughterBoardInfo&) = delete;
    C_WriterDaughterBoardInfo& operator=(const C_WriterDaughterBoardInfo&) = delete;

    // Reads the file, through the data-file decrypter when it is encrypted. A missing file and
    // one that cannot be deciphered leave every value at its default: logged, kept as the status
    // and answered with kProcessBodyFileLoadFailed; so is a code size larger than the writer's
    // application area, which is refused (the body's code size stays 0, so that nothing is sized
    // by it). Otherwise 0. An object is loaded once; a second call reads nothing and answers as
    // the first.
    uint32_t Load(const char* path);
    BodyFileStatus GetLoadStatus() const { return m_loadStatus; }
    // Why the file was not deciphered (status NotDeciphered); cause None otherwise.
    const engine::DecipherFailure& GetDecipherFailure() const { return m_decipherFailure; }
    // The path Load was given.
    const std::string& GetFilePath() const { return m_strFilePath; }
    // Counts that were cut, one text each.
    const std::vector<std::string>& GetLoadNotes() const { return m_loadNotes; }
    // Whether the values came from a deciphered copy.
    bool IsDecrypted() const { return m_bDecrypted; }

    // The file's name with its extension when it was read directly (also a missing or an
    // undeciphered file); empty for a deciphered one.
    const C_CLString& GetDeviceName() const { return m_strDeviceName; }
    // The body's display name, [DeviceInfo] DeviceName (at most 63 characters).
    const char* GetDeviceNameText() const { return m_DeviceName.c_str(); }

    // Section readers, each reading the file at path.
    void ReadDeviceInfo(const char* path, const char* section);
    void ReadSecurityInfo(const char* path, const char* section);
    void ReadCodeInfo(const char* path, const char* section);
    void ReadFusewrightInfo(const char* path, const char* section);
    void ReadBinaryFileCheckPattern(const char* path, const char* section);
    // Appends the actions of one section's lines to the list, in file order. A line the action
    // factory refuses is shown as a "Config Error" and skipped; the other lines are still read. A
    // count above kMaxActionLines is one "Config Error" of its own and reads only the lines the
    // section has up to the cut. The actions of OTPBlankCheck and QuickOTPBlankCheck are marked as
    // blank-check actions.
    void ReadActionSection(const char* path, const char* section, WriterActionList& list);

#define FW_BODY_ACCESSOR(key, type, bits, buffer, def, zero) \
    type Get##key() const {                                  \
        return m_##key;                                      \
    }
    FW_BODY_DEVICE_INFO_VALUES(FW_BODY_ACCESSOR)
    FW_BODY_SECURITY_INFO_VALUES(FW_BODY_ACCESSOR)
    FW_BODY_CODE_INFO_VALUES(FW_BODY_ACCESSOR)
    FW_BODY_FUSEWRIGHT_INFO_VALUES(FW_BODY_ACCESSOR)
#undef FW_BODY_ACCESSOR
#define FW_BODY_TEXT_ACCESSOR(section, key, buffer) \
    const char* Get##key() const {                  \
        return m_##key.c_str();                     \
    }
    FW_BODY_TEXTS(FW_BODY_TEXT_ACCESSOR)
#undef FW_BODY_TEXT_ACCESSOR
#define FW_BODY_VOLTAGE_ACCESSOR(key) \
    const char* Get##key() const {    \
        return m_##key.c_str();       \
    }
    FW_BODY_VOLTAGES(FW_BODY_VOLTAGE_ACCESSOR)
#undef FW_BODY_VOLTAGE_ACCESSOR

    uint8_t GetHardwareCheckSumCount() const {
        return m_HardwareCheckSumCount;
    }
    const uint32_t* GetHardwareVerifyCheckSum() const {
        return m_HardwareVerifyCheckSum;
    }
    const uint32_t* GetHardwareBlankCheckSum() const {
        return m_HardwareBlankCheckSum;
    }
    uint32_t GetSupportExtBridge() const {
        return m_SupportExtBridge;
    }
    // 1 off-line only, 2 on-line only, 0 both.
    uint32_t GetSupportExtBridgeMode() const {
        return m_SupportExtBridgeMode;
    }
    uint16_t GetScribe2ModeLatchVdd() const {
        return m_Scribe2ModeLatchVdd;
    }
    uint16_t GetScribe2ModeLatchVpp() const {
        return m_Scribe2ModeLatchVpp;
    }

    // Body%02d: the accepted body names and, beside each, its notice text.
    const TextList& GetSupportBodyList() const {
        return m_SupportBodyList;
    }
    const TextList& GetSupportBodyNoticeList() const {
        return m_SupportBodyNoticeList;
    }
    const TextList& GetOSCTrimPercentList() const {
        return m_OSCTrimPercentList;
    }
    const std::vector<tagBodyClockEntry>& GetInternalClockList() const {
        return m_InternalClockList;
    }
    const std::vector<tagBodyClockEntry>& GetSHCKLClockList() const {
        return m_SHCKLClockList;
    }
    const std::vector<tagBodyClockEntry>& GetADCLKClockList() const {
        return m_ADCLKClockList;
    }
    int GetCheckPatternCount() const {
        return static_cast<int>(m_CheckPatterns.size());
    }
    const std::vector<tagCheckPattern>& GetCheckPatterns() const {
        return m_CheckPatterns;
    }
    const C_CLArray<tagReservedInfo*>& GetReservedList() const {
        return m_ReservedList;
    }

    // Every action list, by section; and the getters of the nine lists other parts name.
    WriterActionList& GetActionList(BodyActionSection section);
    WriterActionList& GetWriteToSDCActionList() {
        return GetActionList(BodyActionSection::WriteToSDC);
    }
    WriterActionList& GetOTPProgramSecurityActionList() {
        return GetActionList(BodyActionSection::OTPProgramSecurity);
    }
    WriterActionList& GetOTPProgramInfoActionList() {
        return GetActionList(BodyActionSection::OTPProgramInfo);
    }
    WriterActionList& GetOTPBlankCheckActionList() {
        return GetActionList(BodyActionSection::OTPBlankCheck);
    }
    WriterActionList& GetOTPUploadInfoActionList() {
        return GetActionList(BodyActionSection::OTPUploadInfo);
    }
    WriterActionList& GetQuickOTPVerifyActionList() {
        return GetActionList(BodyActionSection::QuickOTPVerify);
    }
    WriterActionList& GetOTPLotNoCheckActionList() {
        return GetActionList(BodyActionSection::OTPLotNoCheck);
    }
    WriterActionList& GetOTPEraseActionList() {
        return GetActionList(BodyActionSection::OTPErase);
    }
    WriterActionList& GetMTPEraseActionList() {
        return GetActionList(BodyActionSection::MTPErase);
    }

    static const char* ActionSectionName(BodyActionSection section);

private:
    void Note(const std::string& text);
    void ReadClockList(const char* path, const char* section, const char* keyFormat, uint8_t count,
                       std::vector<tagBodyClockEntry>& list);

#define FW_BODY_FIELD(key, type, bits, buffer, def, zero) type m_##key = 0;
    FW_BODY_DEVICE_INFO_VALUES(FW_BODY_FIELD)
    FW_BODY_SECURITY_INFO_VALUES(FW_BODY_FIELD)
    FW_BODY_CODE_INFO_VALUES(FW_BODY_FIELD)
    FW_BODY_FUSEWRIGHT_INFO_VALUES(FW_BODY_FIELD)
#undef FW_BODY_FIELD
#define FW_BODY_TEXT_FIELD(section, key, buffer) std::string m_##key;
    FW_BODY_TEXTS(FW_BODY_TEXT_FIELD)
#undef FW_BODY_TEXT_FIELD
#define FW_BODY_VOLTAGE_FIELD(key) std::string m_##key;
    FW_BODY_VOLTAGES(FW_BODY_VOLTAGE_FIELD)
#undef FW_BODY_VOLTAGE_FIELD

    uint8_t m_HardwareCheckSumCount = 0;
    uint32_t m_HardwareVerifyCheckSum[kHardwareCheckSums] = {};
    uint32_t m_HardwareBlankCheckSum[kHardwareCheckSums] = {};
    uint32_t m_SupportExtBridge = 0;
    uint32_t m_SupportExtBridgeMode = 0;
    uint16_t m_Scribe2ModeLatchVdd = 0;
    uint16_t m_Scribe2ModeLatchVpp = 0;

    std::string m_DeviceName;
    C_CLString m_strDeviceName;
    TextList m_SupportBodyList;
    TextList m_SupportBodyNoticeList;
    TextList m_OSCTrimPercentList;
    std::vector<tagBodyClockEntry> m_InternalClockList;
    std::vector<tagBodyClockEntry> m_SHCKLClockList;
    std::vector<tagBodyClockEntry> m_ADCLKClockList;
    std::vector<tagCheckPattern> m_CheckPatterns;
    C_CLArray<tagReservedInfo*> m_ReservedList;
    WriterActionList m_ActionLists[kBodyActionSectionCount];

    bool m_bDecrypted = false;
    bool m_bCodeSizeRefused = false;
    BodyFileStatus m_loadStatus = BodyFileStatus::NotLoaded;
    engine::DecipherFailure m_decipherFailure;
    std::string m_strFilePath;
    std::vector<std::string> m_loadNotes;
};

namespace engine {

// The message of a body whose description file could not be deciphered: "The description of
// body <name> cannot be read: <cause>."
std::string BodyUnreadText(const std::string& bodyName, const DecipherFailure& failure);
// The same for a body whose description was not read, a missing file (named) or one that could
// not be deciphered; empty for a body that was read.
std::string BodyUnreadText(const std::string& bodyName, const C_WriterDaughterBoardInfo& body);

// The "Config Error" message box for a value the loader cannot use (an empty clock entry, an
// action line the factory refuses): the file, section, key and value, exclamation icon.
void ShowConfigError(const char* path, const char* section, const char* key, const char* value);

}  // namespace engine
