/*
 * Keeps the state of a chip-programming job: address range, enable flags, trim and serial
 * settings, identity texts, file paths and part data. The setters write an entry line, store or
 * normalise their values, write an exit line and return 1, even when a value was clamped or
 * ignored. The body object given to SetBodyInfo supplies defaults and answers the status getters,
 * which have fixed answers without one. Resets come in two groups, and the Setup reset can also
 * drop the body, so it has to run before a body is stored. The agent owns its temporary file and
 * deletes it on reset, replacement and destruction.
 */
#include "engine/agent/FusewrightAgent.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/agent/BootHeaderFile.h"
#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "platform/Module.h"
#include "platform/base/AsciiCase.h"

namespace {

constexpr uint32_t kLevel = engine::kLogLevel;
constexpr uint32_t kDefaultProgramLimitSize = 0x100000;
// Held as a signed 64-bit value so that it compares directly with the signed timeout it limits.
constexpr int64_t kLargestExtBridgeTimeout = 0xFFFFFFFF;

// Parameter names whose values are secrets: an entry line never shows them.
bool IsSecretParameter(const char* name) {
    // Matching on a lower-cased copy lets "PasswordForMassProduction" hit "password". The test
    // sees the parameter's name and not its value, so a new secret parameter needs one of these
    // three words in its name. A null name gives an empty text and counts as not secret.
    std::string lower;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        lower += base::AsciiLower(*p);
    }
    return lower.find("password") != std::string::npos || lower.find("passphrase") != std::string::npos ||
           lower.find("passwd") != std::string::npos;
}

// Declared separately because GCC does not accept the attribute in this position on a definition.
// It makes the compiler check each call's arguments against its format text.
std::string Formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    C_CLString text;
    text.FormatV(fmt, args);
    va_end(args);
    return text;
}

// One entry line: "=> C_FusewrightAgent::<operation>()" and ", <name> = <value>" for each
// argument. Every argument of every entry line passes through Add, which drops secrets.
class EntryLine {
public:
    EntryLine(C_QVDebugLib* log, const char* op) : m_log(log), m_text("=> C_FusewrightAgent::") {
        m_text += op;
        m_text += "()";
    }
    // A copy would print the same line a second time from its own destructor.
    EntryLine(const EntryLine&) = delete;
    EntryLine& operator=(const EntryLine&) = delete;
    // The line is printed when the temporary dies, at the end of the statement that built it, so
    // the chained arguments are in it and it comes before whatever the next statement logs.
    // SetOTPLEDNumber(5, 1) gives "=> C_FusewrightAgent::SetOTPLEDNumber(), dwNumber = 0x00000005,
    // bOTPLEDAction = 1".
    ~EntryLine() { m_log->QV_DebugPrint(kLevel, "%s", m_text.c_str()); }

    EntryLine& Flag(const char* name, int32_t value) { return Add(name, Formatted("%d", value)); }
    EntryLine& Number(const char* name, uint32_t value) { return Add(name, Formatted("0x%08X", value)); }
    EntryLine& Word(const char* name, uint16_t value) { return Add(name, Formatted("0x%04X", value)); }
    // Printed as the two's complement bit pattern, so -1 shows as 0xFFFFFFFFFFFFFFFF.
    EntryLine& Long(const char* name, int64_t value) { return Add(name, Formatted("0x%016" PRIX64, value)); }
    EntryLine& Text(const char* name, const C_CLString& value) { return Add(name, value); }
    EntryLine& Pointer(const char* name, const void* value) { return Add(name, Formatted("%p", value)); }

private:
    EntryLine& Add(const char* name, const std::string& value) {
        // A secret loses its name as well as its value, so the line gives no hint that an argument
        // was left out.
        if (!IsSecretParameter(name)) {
            m_text += ", ";
            m_text += name;
            m_text += " = ";
            m_text += value;
        }
        return *this;
    }

    C_QVDebugLib* m_log;
    std::string m_text;
};

// Equal texts match without touching the disk; otherwise the file system decides, so two spellings
// of one existing file also match. With the error code, a failed lookup, such as for a path that
// does not exist, gives false instead of an exception.
bool SameFile(const C_CLString& a, const C_CLString& b) {
    if (a == b) {
        return true;
    }
    std::error_code ec;
    return std::filesystem::equivalent(foundation::ToNativePath(a), foundation::ToNativePath(b), ec);
}

// ---- Services of the common object ----

// The non-empty pieces of text between the separators.
void SplitText(const C_CLString& text, const char* separators, TextList& out) {
    CFusewrightCommon::Current().SplitString(text, C_CLString(separators), out);
}

// A hexadecimal text as a number (32-bit).
uint32_t HexNumber(const C_CLString& text) {
    return static_cast<uint32_t>(CFusewrightCommon::Current().HexToDecimal(text));
}

// The path of the plain image of a file that may be an HDB file; *isHDBFile is 1 when the image
// was decoded into a temporary file the caller deletes.
C_CLString PlainImagePath(const C_CLString& path, uint32_t* isHDBFile) {
    return CFusewrightCommon::Current().GetHDBDecodeFile(path, isHDBFile);
}

}  // namespace

// The logger is set in the initialiser list because the first statement already logs through it.
// Both reset groups then run, which gives the fields in them their starting values.
C_FusewrightAgent::C_FusewrightAgent() : m_pDebugLog(engine::Logger()) {
    EntryLine(m_pDebugLog, "C_FusewrightAgent");
    OnInitNormalParameters();
    OnInitParameters(1);
    LogExit("C_FusewrightAgent");
}

// The temporary file is the one outside resource released here. Objects handed in as plain
// pointers, such as the body, are not deleted.
C_FusewrightAgent::~C_FusewrightAgent() {
    DeleteTempFile();
}

// The static type of the value picks the overload and with it the format: 10 is logged as 10 for
// an int32_t, 0x0000000A for a uint32_t and 0x000A for a uint16_t. The secret-name test applies
// here too.
void C_FusewrightAgent::LogValue(const char* op, const char* param, int32_t value) const {
    EntryLine(m_pDebugLog, op).Flag(param, value);
}
void C_FusewrightAgent::LogValue(const char* op, const char* param, uint32_t value) const {
    EntryLine(m_pDebugLog, op).Number(param, value);
}
void C_FusewrightAgent::LogValue(const char* op, const char* param, uint16_t value) const {
    EntryLine(m_pDebugLog, op).Word(param, value);
}
void C_FusewrightAgent::LogValue(const char* op, const char* param, int64_t value) const {
    EntryLine(m_pDebugLog, op).Long(param, value);
}
void C_FusewrightAgent::LogValue(const char* op, const char* param, const C_CLString& value) const {
    EntryLine(m_pDebugLog, op).Text(param, value);
}
void C_FusewrightAgent::LogExit(const char* op) const {
    m_pDebugLog->QV_DebugPrint(kLevel, "<= C_FusewrightAgent::%s()", op);
}

void C_FusewrightAgent::ResetFields(Reset group) {
// Expands to one test and assignment for each row of the two field tables. The row names its own
// group, so a field added to a table is reset with that group and needs no line here.
#define FW_AGENT_RESET(type, name, initial, reset, access, param, log) \
    if (group == Reset::reset) {                                       \
        m_##name = initial;                                            \
    }
    FW_AGENT_VALUES(FW_AGENT_RESET)
    FW_AGENT_PATHS(FW_AGENT_RESET)
#undef FW_AGENT_RESET
}

// Leaves m_TempFilePath as it is, so callers overwrite or reset the path themselves. A second call
// finds no file and does nothing.
void C_FusewrightAgent::DeleteTempFile() const {
    if (!m_TempFilePath.empty() && foundation::FileExists(m_TempFilePath.c_str()) != 0) {
        std::remove(foundation::ToNativePath(m_TempFilePath).c_str());
    }
}

// Resets the Normal group of fields, the lists named in FW_AGENT_LISTS and the part data. The body
// pointer and the temporary file are left to OnInitParameters.
int32_t C_FusewrightAgent::OnInitNormalParameters() {
    EntryLine(m_pDebugLog, "OnInitNormalParameters");
    ResetFields(Reset::Normal);
    m_DeviceParameterSetting.clear();
#define FW_AGENT_LIST_RESET(name) m_##name.RemoveAll();
    FW_AGENT_LISTS(FW_AGENT_LIST_RESET)
#undef FW_AGENT_LIST_RESET
    for (SharedPart& slot : m_PartData) {
        // Gives up the agent's reference and no more: a caller still holding a SharedPart keeps
        // its bytes.
        slot.reset();
    }
    LogExit("OnInitNormalParameters");
    return 1;
}

// Resets the Setup group. With bInitAllParameters 0 the body pointer survives, so the status
// getters go on answering for the same body.
int32_t C_FusewrightAgent::OnInitParameters(int32_t bInitAllParameters) {
    EntryLine(m_pDebugLog, "OnInitParameters").Flag("bInitAllParameters", bInitAllParameters);
    // Done before the fields are reset, while m_TempFilePath still names the file to delete.
    DeleteTempFile();
    ResetFields(Reset::Setup);
    m_DeviceParameterSetting.clear();
    m_SerialNumberList.RemoveAll();
    // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity
    // of a large upload.
    std::vector<uint8_t>().swap(m_UploadData);
    m_UniqueIDData.fill(0);
    if (bInitAllParameters != 0) {
        m_pBodyInfo = nullptr;
    }
    LogExit("OnInitParameters");
    return 1;
}

// ---- Body and program file ----

int32_t C_FusewrightAgent::SetBodyInfo(C_WriterDaughterBoardInfo* body, int32_t bIsNormalMode,
                                       int32_t bInitParameter) {
    // Stores the body and, in normal mode, copies its capabilities into the enable flags. Outside
    // normal mode, or with a null body, the flags and the body name are not taken from it.
    EntryLine(m_pDebugLog, "SetBodyInfo")
        .Pointer("pBodyInfo", body)
        .Flag("bIsNormalMode", bIsNormalMode)
        .Flag("bInitParameter", bInitParameter);
    // Has to come before the pointer is stored, because OnInitParameters(1) sets m_pBodyInfo to
    // null.
    if (bInitParameter != 0) {
        OnInitParameters(1);
    }
    m_pBodyInfo = body;
    if (bIsNormalMode != 0 && body != nullptr) {
        SetEraseEnable(static_cast<int32_t>(body->GetSupportErase()));
        // The body reports what is disabled while the agent keeps what is enabled, so these three
        // flags are inverted: a disable value of 0 becomes 1.
        SetBlankCheckEnable(body->GetDisableBlankCheckFunction() == 0 ? 1 : 0);
        SetProgramEnable(body->GetDisableProgramFunction() == 0 ? 1 : 0);
        SetVerifyEnable(body->GetDisableVerifyFunction() == 0 ? 1 : 0);
        SetSecureEnable(static_cast<int32_t>(body->GetSecurityEnable()));
        SetExtBridgeEnable(static_cast<int32_t>(body->GetSupportExtBridge()));
        m_BodyName.Format("%s", body->GetDeviceNameText());
        // Address range, threshold and charge time are defaults for a fresh setup. Without
        // bInitParameter, values set earlier are kept when the body is stored again.
        if (bInitParameter != 0) {
            SetStartAddress(0);
            // The end address is inclusive: a code size of 0x8000 gives 0x7FFF.
            SetEndAddress(body->GetCodeSize() - 1);
            m_Threshold = body->GetADTrimThreadhold();
            SetVDDTargetBoardChargeTime(body->GetVDDTargetBoardChargeTime());
        }
    }
    LogExit("SetBodyInfo");
    return 1;
}

int32_t C_FusewrightAgent::SetBodyName(const C_CLString& BodyName) {
    EntryLine(m_pDebugLog, "SetBodyName").Text("BodyName", BodyName);
    m_BodyName = BodyName;
    // The whole name becomes the mark, so GetTopSideMatk returns "A/B" after SetBodyName("A/B").
    // It derives a shorter mark only while this field is empty.
    m_TopSideMark = BodyName;
    LogExit("SetBodyName");
    return 1;
}

// Stores the path even when no such file exists; the size, checksum and end address then become 0.
// For an existing file just the size is read here, and the checksum and end address keep their
// values until they are set separately.
int32_t C_FusewrightAgent::SetFilePath(const C_CLString& FilePath) {
    EntryLine(m_pDebugLog, "SetFilePath").Text("FilePath", FilePath);
    m_FilePath = FilePath;
    SetStartAddress(0);
    if (foundation::FileExists(m_FilePath.c_str()) != 0) {
        m_BinFileSize = foundation::GetFileSizeByName(m_FilePath.c_str());
    } else {
        m_BinFileSize = 0;
        m_BinFileCheckSum = 0;
        SetEndAddress(0);
    }
    LogExit("SetFilePath");
    return 1;
}

// Passes ownership of the file to the agent, which deletes it when another file replaces it, on
// OnInitParameters and on destruction. A caller must not hand over a file it wants to keep.
int32_t C_FusewrightAgent::SetTempFilePath(const C_CLString& TempFilePath) {
    EntryLine(m_pDebugLog, "SetTempFilePath").Text("TempFilePath", TempFilePath);
    // Handing over the file that is already held must not delete it.
    if (!SameFile(m_TempFilePath, TempFilePath)) {
        DeleteTempFile();
    }
    // Stored even when the file is the same one, since the new text may spell its path
    // differently.
    m_TempFilePath = TempFilePath;
    if (foundation::FileExists(m_TempFilePath.c_str()) != 0) {
        m_TempFileSize = foundation::GetFileSizeByName(m_TempFilePath.c_str());
    } else {
        m_TempFileSize = 0;
        m_TempBinFileCheckSum = 0;
    }
    LogExit("SetTempFilePath");
    return 1;
}

// Keeps the number and its text in step, which matters because GetEndAddress reads the text back.
// The text is lower-case hexadecimal padded to at least four digits: 0x1F becomes "001f" and
// 0x12345 becomes "12345". The op and param names make the log show the public setter.
int32_t C_FusewrightAgent::StoreAddress(uint32_t& number, C_CLString& text, uint32_t value, const char* op,
                                        const char* param) {
    EntryLine(m_pDebugLog, op).Number(param, value);
    number = value;
    text.Format("%04x", value);
    LogExit(op);
    return 1;
}

int32_t C_FusewrightAgent::SetStartAddress(uint32_t dwStartAddress) {
    return StoreAddress(m_StartAddress, m_StartAddressText, dwStartAddress, "SetStartAddress",
                        "dwStartAddress");
}

int32_t C_FusewrightAgent::SetEndAddress(uint32_t dwEndAddress) {
    return StoreAddress(m_EndAddress, m_EndAddressText, dwEndAddress, "SetEndAddress", "dwEndAddress");
}

// The text is the leading form here: it is parsed on each call and overwrites the number, which is
// why the method is not const. A change made to m_EndAddressText alone therefore takes effect at
// the next call.
uint32_t C_FusewrightAgent::GetEndAddress() {
    m_EndAddress = HexNumber(m_EndAddressText);
    return m_EndAddress;
}

// Without a body this getter answers 0, meaning not disabled, so it can be called before
// SetBodyInfo.
uint32_t C_FusewrightAgent::GetStartAddressDisableStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetScribe2DisableBeginAddressSetting() : 0;
}
uint32_t C_FusewrightAgent::GetEndAddressDisableStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetScribe2DisableEndAddressSetting() : 0;
}
// Depends on nothing but the presence of a body.
uint32_t C_FusewrightAgent::GetEnableExportFeatureStatus() const {
    return m_pBodyInfo != nullptr ? 1 : 0;
}
uint32_t C_FusewrightAgent::GetDisableSelectBodyFunctionStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetDisableSelectBodyFunction() : 0;
}
uint32_t C_FusewrightAgent::GetDisableLoadFileFunctionStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetDisableLoadFileFunction() : 0;
}
uint32_t C_FusewrightAgent::GetDisableDownloadFunctionStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetDisableDownloadFunction() : 0;
}
uint32_t C_FusewrightAgent::GetDisableReadSettingFunctionStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetDisableReadSettingFunction() : 0;
}
// The exception among the disable getters: with no body it answers 1, so the operation mode
// function counts as disabled until a body is set.
uint32_t C_FusewrightAgent::GetDisableOperationModeFunctionStatus() const {
    return m_pBodyInfo != nullptr ? m_pBodyInfo->GetDisableOperationModeFunction() : 1;
}
// Only a program limit of exactly 1 counts as support; other values, and a missing body, give 0.
// SetSerialNumberAction uses this answer to decide whether the programming limit is cleared.
uint32_t C_FusewrightAgent::GetOTPLEDSupportStatus() const {
    return m_pBodyInfo != nullptr && m_pBodyInfo->GetProgramLimit() == 1 ? 1 : 0;
}
C_CLString C_FusewrightAgent::GetBodyScribe2ReadVdd2() const {
    return m_pBodyInfo != nullptr ? C_CLString(m_pBodyInfo->GetScribe2ReadVdd2()) : C_CLString();
}

// ---- Modes and operations with rules ----

int32_t C_FusewrightAgent::SetSpecialOptionFlag(uint32_t dwFlagValue) {
    EntryLine(m_pDebugLog, "SetSpecialOptionFlag").Number("dwFlagValue", dwFlagValue);
    m_SpecialOptionFlag = dwFlagValue;
    // Setting the first flag word clears the second, so a value for the second has to be stored
    // after this call.
    m_SpecialOptionFlag2 = 0;
    LogExit("SetSpecialOptionFlag");
    return 1;
}

int32_t C_FusewrightAgent::SetOnlineModeEnable(int32_t bEnable) {
    EntryLine(m_pDebugLog, "SetOnlineModeEnable").Flag("bEnable", bEnable);
    m_OnlineModeEnable = bEnable;
    if (m_pBodyInfo != nullptr) {
        // Mode 0 allows the bridge in both modes, 1 off-line only, 2 on-line only.
        const uint32_t mode = m_pBodyInfo->GetSupportExtBridgeMode();
        const bool supported = m_pBodyInfo->GetSupportExtBridge() != 0;
        // The mode that rules out the bridge in the state being entered. Going on-line (bEnable 1)
        // excludes mode 1, off-line only; going off-line excludes mode 2, on-line only. Mode 0
        // matches neither value.
        const uint32_t excluded = bEnable != 0 ? 1 : 2;
        if (mode == excluded) {
            // The action is cleared along with the enable flag. Switching back can set the enable
            // flag to 1 again, but the action stays 0 until it is set anew.
            m_ExtBridgeAction = 0;
            m_ExtBridgeEnable = 0;
        } else if (supported) {
            m_ExtBridgeEnable = 1;
        }
    }
    LogExit("SetOnlineModeEnable");
    return 1;
}

int32_t C_FusewrightAgent::SetExtBridgeTimeout(int64_t i64ExtBridgeTimeout) {
    EntryLine(m_pDebugLog, "SetExtBridgeTimeout").Long("i64ExtBridgeTimeout", i64ExtBridgeTimeout);
    // Clamps to the range of an unsigned 32-bit number: 0x100000000 is stored as 0xFFFFFFFF and -5
    // as 0. The entry line shows the value as requested, before clamping.
    if (i64ExtBridgeTimeout > kLargestExtBridgeTimeout) {
        m_ExtBridgeTimeout = kLargestExtBridgeTimeout;
    } else if (i64ExtBridgeTimeout < 0) {
        m_ExtBridgeTimeout = 0;
    } else {
        m_ExtBridgeTimeout = i64ExtBridgeTimeout;
    }
    LogExit("SetExtBridgeTimeout");
    return 1;
}

// ---- Per-chip extras ----

int32_t C_FusewrightAgent::SetProgramTimeLimit(uint32_t dwProgramLimitTimeSize,
                                               int32_t bProgramTimeLimitAction) {
    // Sets how many chips may be programmed and whether that limit applies. (50, 1) stores 50 with
    // the action on, while (50, 0) ignores the 50 and stores the default size with the action off.
    EntryLine(m_pDebugLog, "SetProgramTimeLimit")
        .Number("dwProgramLimitTimeSize", dwProgramLimitTimeSize)
        .Flag("bProgramTimeLimitAction", bProgramTimeLimitAction);
    m_ProgramTimeLimitAction = bProgramTimeLimitAction;
    if (bProgramTimeLimitAction != 0) {
        m_ProgramLimitTimeSize = dwProgramLimitTimeSize;
        // A limit of 0 would allow no chip at all, so it switches the action off. SetSerialNumber
        // relies on this when its list is empty.
        if (dwProgramLimitTimeSize == 0) {
            m_ProgramTimeLimitAction = 0;
        }
    } else {
        m_ProgramLimitTimeSize = kDefaultProgramLimitSize;
    }
    LogExit("SetProgramTimeLimit");
    return 1;
}

int32_t C_FusewrightAgent::SetSerialNumber(int32_t i32Length, int32_t i32SerialType, uint32_t dwStartAddress,
                                           int32_t i32ActualSize, uint32_t dwCSVVersion,
                                           const TextList& SerialNumberList, int32_t bSerialNumberAction,
                                           int32_t bIsModified) {
    // The serial texts are represented in the log by their count.
    EntryLine(m_pDebugLog, "SetSerialNumber")
        .Flag("i32Length", i32Length)
        .Flag("i32SerialType", i32SerialType)
        .Number("dwStartAddress", dwStartAddress)
        .Flag("i32ActualSize", i32ActualSize)
        .Number("dwCSVVersion", dwCSVVersion)
        .Number("SerialNumberCount", static_cast<uint32_t>(SerialNumberList.GetCount()))
        .Flag("bSerialNumberAction", bSerialNumberAction)
        .Flag("bIsModified", bIsModified);
    // Copied before anything is cleared, because the caller may pass a reference to
    // m_SerialNumberList itself, which RemoveAll below would empty.
    TextList list = SerialNumberList;
    m_SerialNumberAction = bSerialNumberAction;
    m_SerialNumberModified = bIsModified;
    // Cleared first, so that with the action off nothing of an earlier serial setup remains. The
    // modified flag is the exception and keeps the value passed in.
    m_SerialNumberLength = 0;
    m_SerialNumberType = 0;
    m_SerialNumberStartAddress = 0;
    m_SerialNumberActualSize = 0;
    m_SerialNumberCSVVersion = 0;
    m_SerialNumberList.RemoveAll();
    if (bSerialNumberAction != 0) {
        m_SerialNumberLength = i32Length;
        m_SerialNumberType = i32SerialType;
        m_SerialNumberList = std::move(list);
        // One chip for each serial: 25 serials limit the run to 25 chips, and an empty list turns
        // the limit off. This replaces a limit set earlier, and it has to follow the move because
        // it counts the stored list.
        SetProgramTimeLimit(static_cast<uint32_t>(m_SerialNumberList.GetCount()), 1);
        m_SerialNumberStartAddress = dwStartAddress;
        m_SerialNumberActualSize = i32ActualSize;
        m_SerialNumberCSVVersion = dwCSVVersion;
    }
    LogExit("SetSerialNumber");
    return 1;
}

// Switching on changes the flag alone and expects the data to come from SetSerialNumber. Switching
// off also discards the stored serials and their settings.
int32_t C_FusewrightAgent::SetSerialNumberAction(int32_t bSerialNumberAction) {
    EntryLine(m_pDebugLog, "SetSerialNumberAction").Flag("bSerialNumberAction", bSerialNumberAction);
    m_SerialNumberAction = bSerialNumberAction;
    if (bSerialNumberAction == 0) {
        m_SerialNumberModified = 0;
        m_SerialNumberLength = 0;
        m_SerialNumberType = 0;
        m_SerialNumberStartAddress = 0;
        m_SerialNumberActualSize = 0;
        m_SerialNumberCSVVersion = 0;
        m_SerialNumberList.RemoveAll();
        // This answer is 0 without a body too, so the limit is cleared then as well. Where it is
        // 1, the limit's size and action stay as they were.
        if (GetOTPLEDSupportStatus() == 0) {
            // A limit of 0 chips with its action on would let the writer program none: the limit
            // goes off with its size.
            m_ProgramLimitTimeSize = 0;
            m_ProgramTimeLimitAction = 0;
        }
    }
    LogExit("SetSerialNumberAction");
    return 1;
}

// Hands out the list whatever the action flag says, unlike GetSerialNumberAryList.
void C_FusewrightAgent::GetSerialNumberListArray(TextList& out) const {
    out = m_SerialNumberList;
}

void C_FusewrightAgent::GetSerialNumberAryList(TextList& out) const {
    // With the action off, out is left untouched rather than emptied, so a caller should pass in
    // an empty list.
    if (m_SerialNumberAction != 0) {
        out = m_SerialNumberList;
    }
}

int32_t C_FusewrightAgent::GetSerialNumberCount() const {
    return m_SerialNumberAction != 0 ? m_SerialNumberList.GetCount() : 0;
}

int32_t C_FusewrightAgent::SetOTPLEDNumber(uint32_t dwNumber, int32_t bOTPLEDAction) {
    EntryLine(m_pDebugLog, "SetOTPLEDNumber")
        .Number("dwNumber", dwNumber)
        .Flag("bOTPLEDAction", bOTPLEDAction);
    // Number and action are valid only together: (5, 0) and (0, 1) both store 0 and 0. A nonzero
    // action is stored as 1.
    if (dwNumber != 0 && bOTPLEDAction != 0) {
        m_OTPLEDAction = 1;
        m_OTPLEDNumber = dwNumber;
    } else {
        m_OTPLEDAction = 0;
        m_OTPLEDNumber = 0;
    }
    LogExit("SetOTPLEDNumber");
    return 1;
}

int32_t C_FusewrightAgent::SetADTrim(const C_CLString& strVDDVoltage, int32_t i32RefVoltageIndex,
                                     const C_CLString& strTargetVoltage, int32_t i32InternalCLKIndex,
                                     int32_t i32SHCLKIndex, int32_t i32ADCLKIndex,
                                     const C_CLString& strThreshold, const C_CLString& strADValue,
                                     int32_t i32VDDIdealValue, int32_t bADTrimAction) {
    EntryLine(m_pDebugLog, "SetADTrim")
        .Text("strVDDVoltage", strVDDVoltage)
        .Flag("i32RefVoltageIndex", i32RefVoltageIndex)
        .Text("strTargetVoltage", strTargetVoltage)
        .Flag("i32InternalCLKIndex", i32InternalCLKIndex)
        .Flag("i32SHCLKIndex", i32SHCLKIndex)
        .Flag("i32ADCLKIndex", i32ADCLKIndex)
        .Text("strThreshold", strThreshold)
        .Text("strADValue", strADValue)
        .Flag("i32VDDIdealValue", i32VDDIdealValue)
        .Flag("bADTrimAction", bADTrimAction);
    // The fields first go to their defaults and are overwritten only when the action is on, so
    // with the action off the passed values are logged but not kept.
    m_ADTrimAction = bADTrimAction;
    m_VDDVoltage.Empty();
    m_RefVoltageIndex = 0;
    m_TargetVoltage.Empty();
    // These two clock indexes default to 3, whereas the internal clock and reference voltage
    // indexes default to 0.
    m_SHCLKIndex = 3;
    m_ADCLKIndex = 3;
    m_InternalCLKIndex = 0;
    // The same default that SetBodyInfo takes for a fresh setup; without a body the threshold
    // becomes empty.
    m_Threshold = m_pBodyInfo != nullptr ? m_pBodyInfo->GetADTrimThreadhold() : "";
    m_ADValue.Empty();
    m_VDDIdealValue = 0;
    if (bADTrimAction != 0) {
        m_VDDVoltage = strVDDVoltage;
        m_RefVoltageIndex = i32RefVoltageIndex;
        m_TargetVoltage = strTargetVoltage;
        m_InternalCLKIndex = i32InternalCLKIndex;
        m_SHCLKIndex = i32SHCLKIndex;
        m_ADCLKIndex = i32ADCLKIndex;
        m_Threshold = strThreshold;
        m_ADValue = strADValue;
        m_VDDIdealValue = i32VDDIdealValue;
    }
    LogExit("SetADTrim");
    return 1;
}

int32_t C_FusewrightAgent::SetOSCTrim(uint32_t dwOSCTrimFrequency,
                                      const C_CLString& strOSCTrimPercentPositive,
                                      const C_CLString& strOSCTrimPercentNegative, int32_t bOSCTrimAction) {
    EntryLine(m_pDebugLog, "SetOSCTrim")
        .Number("dwOSCTrimFrequency", dwOSCTrimFrequency)
        .Text("strOSCTrimPercentPositive", strOSCTrimPercentPositive)
        .Text("strOSCTrimPercentNegative", strOSCTrimPercentNegative)
        .Flag("bOSCTrimAction", bOSCTrimAction);
    // Unlike SetADTrim and SetTextShow, this keeps the values even when the action is off.
    m_OSCTrimFrequency = dwOSCTrimFrequency;
    m_OSCTrimPercentPositive = strOSCTrimPercentPositive;
    m_OSCTrimPercentNegative = strOSCTrimPercentNegative;
    m_OSCTrimAction = bOSCTrimAction;
    LogExit("SetOSCTrim");
    return 1;
}

int32_t C_FusewrightAgent::SetTextShow(const C_CLString& strTextShow, int32_t bTextShowAction) {
    EntryLine(m_pDebugLog, "SetTextShow")
        .Text("strTextShow", strTextShow)
        .Flag("bTextShowAction", bTextShowAction);
    m_TextShowAction = bTextShowAction;
    // Emptied first so that switching the action off also drops the earlier text.
    m_TextShow.Empty();
    if (bTextShowAction != 0) {
        m_TextShow = strTextShow;
    }
    LogExit("SetTextShow");
    return 1;
}

// ---- Identity texts ----

int32_t C_FusewrightAgent::StoreIdentity(C_CLString& field, const C_CLString& value, const char* op,
                                         const char* param) {
    // Stores an identity text, or empties the field when the value is blank. Blank means that its
    // first kIdentityCompareLength bytes are all 0x00 or all 0xFF; bytes after those are not
    // examined. Other values are stored whole, not cut to the compared length.
    EntryLine(m_pDebugLog, op).Text(param, value);
    uint8_t head[kIdentityCompareLength] = {};
    // Copies no more than the value holds; the rest of head stays zero. An empty value therefore
    // counts as blank, while a run of 0xFF shorter than the compared length does not, because
    // zeros follow it.
    std::memcpy(head, value.data(), value.size() < sizeof head ? value.size() : sizeof head);
    bool allZero = true;
    bool allOnes = true;
    for (uint8_t byte : head) {
        allZero = allZero && byte == 0x00;
        allOnes = allOnes && byte == 0xFF;
    }
    if (allZero || allOnes) {
        field.Empty();
    } else {
        field = value;
    }
    LogExit(op);
    return 1;
}

// The parameter name passed here must keep the word "password", since that is what keeps the value
// out of the entry line.
int32_t C_FusewrightAgent::SetPasswordForMassProduction(const C_CLString& PasswordForMassProduction) {
    return StoreIdentity(m_PasswordForMassProduction, PasswordForMassProduction,
                         "SetPasswordForMassProduction", "PasswordForMassProduction");
}
int32_t C_FusewrightAgent::SetDeviceWriterID(const C_CLString& DeviceWriterID) {
    return StoreIdentity(m_DeviceWriterID, DeviceWriterID, "SetDeviceWriterID", "DeviceWriterID");
}
int32_t C_FusewrightAgent::SetOldWriterID(const C_CLString& OldWriterID) {
    return StoreIdentity(m_OldWriterID, OldWriterID, "SetOldWriterID", "OldWriterID");
}
int32_t C_FusewrightAgent::SetNewWriterID(const C_CLString& NewWriterID) {
    return StoreIdentity(m_NewWriterID, NewWriterID, "SetNewWriterID", "NewWriterID");
}

// Derives the mark on first use and keeps it: with the field empty, a body name of "A/B" gives
// "A". A later change of m_BodyName alone does not refresh a mark that is already filled.
C_CLString C_FusewrightAgent::GetTopSideMatk() {
    if (m_TopSideMark.empty()) {
        TextList parts;
        SplitText(m_BodyName, "/", parts);
        // A name without any non-empty piece leaves the mark empty, and the next call tries again.
        if (parts.GetCount() > 0) {
            m_TopSideMark = parts.GetAt(0);
        }
    }
    m_pDebugLog->QV_DebugPrint(kLevel, "<= C_FusewrightAgent::GetTopSideMatk(), m_csTopSideMark = %s",
                               m_TopSideMark.c_str());
    return m_TopSideMark;
}

// The default title is substituted on the way out and the field stays empty.
C_CLString C_FusewrightAgent::GetFusewrightMPTitleName() const {
    return m_FusewrightMPTitleName.empty() ? C_CLString(engine::kDefaultMassProductionTitle)
                                           : m_FusewrightMPTitleName;
}

C_CLString C_FusewrightAgent::GetFusewrightMPLogoFileName() const {
    // The name is taken from the path only while that file exists; otherwise the separately stored
    // file name is returned.
    if (m_FusewrightMPLogoFilePath.empty() ||
        foundation::FileExists(m_FusewrightMPLogoFilePath.c_str()) == 0) {
        return m_FusewrightMPLogoFileName;
    }
    // Base name and extension; a name without an extension gets no trailing dot.
    C_CLString name = foundation::GetFileNameWithoutExt(m_FusewrightMPLogoFilePath);
    const C_CLString extension = foundation::GetFileExtension(m_FusewrightMPLogoFilePath);
    if (!extension.empty()) {
        // Format writes into name while it reads its arguments, so the old text is passed from a
        // temporary copy that lives until the statement ends. "logo" and "png" become "logo.png".
        name.Format("%s.%s", C_CLString(name).c_str(), extension.c_str());
    }
    return name;
}

// ---- Generated data and records ----

namespace {

// The held buffer becomes count elements of fill, then a copy of data when there is any. False
// when a count was given without data.
template <typename T>
bool FillCopy(std::vector<T>& held, const T* data, uint32_t count, T fill) {
    // A count without data still sets the size: null with 4 leaves four elements of fill and
    // returns false. Null with 0 simply empties the buffer and returns true.
    if (data == nullptr) {
        held.assign(count, fill);
        return count == 0;
    }
    // Copied straight in: filling first would only be overwritten.
    held.assign(data, data + count);
    return true;
}

}  // namespace

// Gives the caller a copy of its own, so later changes to the held buffer do not reach it. An
// empty buffer gives a null pointer and a count of 0. The count may be null when it is not wanted.
// The exit line is written here, so the getters that use this do not call LogExit.
template <typename T>
std::unique_ptr<T[]> C_FusewrightAgent::HandOut(const std::vector<T>& held, uint32_t* count, const char* op,
                                                const char* sizeName) const {
    const uint32_t n = static_cast<uint32_t>(held.size());
    if (count != nullptr) {
        *count = n;
    }
    std::unique_ptr<T[]> copy;
    if (n != 0) {
        copy.reset(new T[n]);
        // The count is in elements and memcpy wants bytes: three uint16_t words are 6 bytes.
        std::memcpy(copy.get(), held.data(), n * sizeof(T));
    }
    m_pDebugLog->QV_DebugPrint(kLevel, "<= C_FusewrightAgent::%s(), %s = 0x%08X", op, sizeName, n);
    return copy;
}

int32_t C_FusewrightAgent::SetPartData(const char* PartName, const uint8_t* data, uint32_t size) {
    EntryLine(m_pDebugLog, "SetPartData")
        .Text("PartName", device::LogText(PartName))
        .Number("PartSize", size);
    // A name without a slot gives a negative number. The data is then ignored and the result is
    // still 1.
    const int slot = engine::FindPartSlot(PartName);
    if (slot >= 0) {
        // Built in a local vector, so the stored part stays unchanged until the new one is
        // complete.
        std::vector<uint8_t> part;
        if (!FillCopy(part, data, size, uint8_t{0})) {
            m_pDebugLog->QV_DebugPrint(
                kLevel,
                "**** C_FusewrightAgent::SetPartData(): no data for 0x%08X bytes, the part "
                "stays zero-filled ****",
                size);
        }
        StorePart(slot, std::move(part));
    }
    LogExit("SetPartData");
    return 1;
}

// Takes over the caller's buffer instead of copying it. When the name has no slot the vector is
// not moved from, and the caller still has its contents.
int32_t C_FusewrightAgent::SetPartData(const char* PartName, std::vector<uint8_t>&& data) {
    EntryLine(m_pDebugLog, "SetPartData")
        .Text("PartName", device::LogText(PartName))
        .Number("PartSize", static_cast<uint32_t>(data.size()));
    const int slot = engine::FindPartSlot(PartName);
    if (slot >= 0) {
        StorePart(slot, std::move(data));
    }
    LogExit("SetPartData");
    return 1;
}

// An empty part is stored as null, so a part set with no bytes looks the same as one that was not
// set. A new part gets a new shared object, so earlier holders of the slot keep seeing the old,
// unchanged bytes.
void C_FusewrightAgent::StorePart(int slot, std::vector<uint8_t>&& data) {
    m_PartData[slot] = data.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(std::move(data));
}

// Shares the stored bytes without copying them. The result is not null even for an unknown name or
// an unset part: an empty vector stands in, so the caller can dereference it directly.
C_FusewrightAgent::SharedPart C_FusewrightAgent::SharedPartData(const char* PartName, uint32_t* size) const {
    EntryLine(m_pDebugLog, "SharedPartData").Text("PartName", device::LogText(PartName));
    static const SharedPart kNothing = std::make_shared<const std::vector<uint8_t>>();
    const int slot = engine::FindPartSlot(PartName);
    // The slot test comes first because a negative slot must not index the array.
    const SharedPart& part = slot >= 0 && m_PartData[slot] != nullptr ? m_PartData[slot] : kNothing;
    const uint32_t n = static_cast<uint32_t>(part->size());
    if (size != nullptr) {
        *size = n;
    }
    m_pDebugLog->QV_DebugPrint(kLevel, "<= C_FusewrightAgent::SharedPartData(), ReturnPartSize = 0x%08X", n);
    return part;
}

// The copying counterpart of SharedPartData: the caller owns the bytes, and an unknown, unset or
// empty part gives a null pointer.
std::unique_ptr<uint8_t[]> C_FusewrightAgent::GetPartData(const char* PartName, uint32_t* size) const {
    EntryLine(m_pDebugLog, "GetPartData").Text("PartName", device::LogText(PartName));
    const int slot = engine::FindPartSlot(PartName);
    static const std::vector<uint8_t> kNothing;
    return HandOut(slot >= 0 && m_PartData[slot] != nullptr ? *m_PartData[slot] : kNothing, size,
                   "GetPartData", "ReturnPartSize");
}

int32_t C_FusewrightAgent::SetDeviceParameterSetting(const uint16_t* words, uint32_t SettingSize) {
    EntryLine(m_pDebugLog, "SetDeviceParameterSetting").Number("SettingSize", SettingSize);
    // SettingSize counts 16-bit words, not bytes. Null words with a size leave that many zero
    // words, and no extra log line tells of it.
    FillCopy(m_DeviceParameterSetting, words, SettingSize, uint16_t{0});
    LogExit("SetDeviceParameterSetting");
    return 1;
}

std::unique_ptr<uint16_t[]> C_FusewrightAgent::GetDeviceParameterSetting(uint32_t* count) const {
    EntryLine(m_pDebugLog, "GetDeviceParameterSetting");
    return HandOut(m_DeviceParameterSetting, count, "GetDeviceParameterSetting", "SettingSize");
}

int32_t C_FusewrightAgent::SetUploadData(const uint8_t* data, uint32_t DataSize) {
    EntryLine(m_pDebugLog, "SetUploadData").Number("DataSize", DataSize);
    // Null data fills the buffer with 0xFF, the value erased flash reads as, where parts and
    // device settings use zero.
    FillCopy(m_UploadData, data, DataSize, uint8_t{0xFF});
    LogExit("SetUploadData");
    return 1;
}

std::unique_ptr<uint8_t[]> C_FusewrightAgent::GetUploadData(uint32_t* size) const {
    EntryLine(m_pDebugLog, "GetUploadData");
    return HandOut(m_UploadData, size, "GetUploadData", "DataSize");
}

int32_t C_FusewrightAgent::SetPartInfoHeader(tagPartInfoHeader* header) {
    EntryLine(m_pDebugLog, "SetPartInfoHeader").Pointer("pPartInfoHeader", header);
    // Just the pointer is kept, so the record has to outlive its use through the agent. Null drops
    // it.
    m_pPartInfoHeader = header;
    LogExit("SetPartInfoHeader");
    return 1;
}

int32_t C_FusewrightAgent::SetTimeTagInfo(tagTimeTagInfo* record) {
    EntryLine(m_pDebugLog, "SetTimeTagInfo").Pointer("pTimeTagInfo", record);
    if (record != nullptr) {
        m_pTimeTagInfo = record;
    } else if (m_pTimeTagInfo != nullptr) {
        // Null does not drop the record: the one already held is reset in place, which its owner
        // sees too. With none held, nothing happens.
        TimeTagInfoInit(*m_pTimeTagInfo);
    }
    LogExit("SetTimeTagInfo");
    return 1;
}

int32_t C_FusewrightAgent::SetVersionListInfo(const tagVersionListInfo& info) {
    EntryLine(m_pDebugLog, "SetVersionListInfo").Number("dwCount", info.dwCount);
    // Stored by value, unlike the part info header, so the agent does not depend on the caller's
    // record staying alive.
    m_VersionListInfo = info;
    LogExit("SetVersionListInfo");
    return 1;
}

int32_t C_FusewrightAgent::SetExtensionExportInfo(const ExtensionExportInfo& record) {
    EntryLine(m_pDebugLog, "SetExtensionExportInfo");
    m_ExtensionExportInfo = record;
    LogExit("SetExtensionExportInfo");
    return 1;
}

int32_t C_FusewrightAgent::SetUniqueIDData(uint32_t dwFlag, uint32_t dwAddress, uint32_t dwID0,
                                           uint32_t dwID1, uint32_t dwValidBytes) {
    EntryLine(m_pDebugLog, "SetUniqueIDData")
        .Number("dwFlag", dwFlag)
        .Number("dwAddress", dwAddress)
        .Number("dwID0", dwID0)
        .Number("dwID1", dwID1)
        .Number("dwValidBytes", dwValidBytes);
    // The position carries the meaning: flag at 0, address at 1, the two ID words at 2 and 3, the
    // valid byte count at 4. OnInitParameters sets the array back to zeros.
    m_UniqueIDData = {dwFlag, dwAddress, dwID0, dwID1, dwValidBytes};
    LogExit("SetUniqueIDData");
    return 1;
}

// ---- Paths and lists ----

int32_t C_FusewrightAgent::SetBootHeaderFilePath(const C_CLString& FilePath) {
    EntryLine(m_pDebugLog, "SetBootHeaderFilePath").Text("FilePath", FilePath);
    // Kept as given, without the program folder, and kept even if the read below fails.
    m_BootHeaderFilePath = FilePath;
    C_CLString fullPath;
    // Nothing is inserted between the two texts, so the folder or the path has to supply the
    // separator.
    fullPath.Format("%s%s", platform::ProgramFolder().c_str(), FilePath.c_str());
    uint32_t isHDBFile = 0;
    const C_CLString imagePath = PlainImagePath(fullPath, &isHDBFile);
    // Starts from the current offset and replaces the field only on Read, so a failed read leaves
    // the earlier offset in force.
    uint32_t offset = m_UserAreaSectorOffset;
    const engine::BootHeaderRead read = engine::ReadBootHeaderSectorOffset(imagePath.c_str(), &offset);
    // The decoded copy is removed once it has been read. The comparison guards the original: if
    // the decoder returned the source path itself, that file must not be deleted.
    if (isHDBFile != 0 && !SameFile(imagePath, fullPath)) {
        std::remove(foundation::ToNativePath(imagePath).c_str());
    }
    switch (read) {
        case engine::BootHeaderRead::Read:
            m_UserAreaSectorOffset = offset;
            break;
        case engine::BootHeaderRead::TooShort:
            m_pDebugLog->QV_DebugPrint(
                kLevel,
                "**** C_FusewrightAgent::SetBootHeaderFilePath(): %s ends before the sector "
                "offset, the offset stays 0x%08X ****",
                fullPath.c_str(), m_UserAreaSectorOffset);
            break;
        case engine::BootHeaderRead::Missing:
            m_pDebugLog->QV_DebugPrint(
                kLevel,
                "**** C_FusewrightAgent::SetBootHeaderFilePath(): %s cannot be read, the "
                "offset stays 0x%08X ****",
                fullPath.c_str(), m_UserAreaSectorOffset);
            break;
    }
    // Written out here instead of through LogExit, so that the exit line shows the offset now in
    // force.
    m_pDebugLog->QV_DebugPrint(
        kLevel, "<= C_FusewrightAgent::SetBootHeaderFilePath(), dwUserAreaSectorOffset = 0x%08X",
        m_UserAreaSectorOffset);
    return 1;
}

// Common body for storing a text list; op is the name that appears in the log, and the list is
// logged by its count.
int32_t C_FusewrightAgent::StoreList(TextList& field, const TextList& list, const char* op) {
    EntryLine(m_pDebugLog, op).Number("Count", static_cast<uint32_t>(list.GetCount()));
    field = list;
    LogExit(op);
    return 1;
}

int32_t C_FusewrightAgent::SetBodyListData(const tagBodyListData& table) {
    EntryLine(m_pDebugLog, "SetBodyListData")
        .Number("HeaderCount", static_cast<uint32_t>(table.GetHeaderCount()));
    // Taking the table in and handing it out in GetBodyListData both go through CopyTo, so a field
    // added to the table has to be handled there.
    table.CopyTo(m_BodyListData);
    LogExit("SetBodyListData");
    return 1;
}

void C_FusewrightAgent::GetBodyListData(tagBodyListData& out) const {
    m_BodyListData.CopyTo(out);
}
