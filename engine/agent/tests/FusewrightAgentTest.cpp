// The agent's defaults and its two resets: one table names every observable field, its value in a
// fresh agent, a setter that moves it away from that value and which reset gives it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using Agent = C_FusewrightAgent;
using agenttest::List;
namespace fs = std::filesystem;

// Puts a comma before every entry but the first, so {"a.dev", "b.dev"} becomes "a.dev,b.dev". An
// empty list gives "", the text expected of the list fields in a fresh agent.
std::string Join(const TextList& list) {
    std::string out;
    for (int i = 0; i < list.GetCount(); ++i) {
        out.append(i ? "," : "").append(std::string(list.GetAt(i)));
    }
    return out;
}

// A number becomes decimal text: 0x81 is "129", and a one-byte value is promoted to int, so it
// appears as a number and not as a character. Strings take the overload below, which wins because
// it is no template.
template <typename T>
std::string Str(T value) {
    return std::to_string(value);
}
std::string Str(const C_CLString& value) {
    return value;
}

// Takes the buffer over and frees it on return. A missing buffer gives "(null)", which keeps it
// apart from a buffer of size 0, which gives "". The size is passed on because the bytes need not
// end in a zero.
std::string Bytes(std::unique_ptr<uint8_t[]> data, uint32_t size) {
    return data ? std::string(reinterpret_cast<const char*>(data.get()), size) : "(null)";
}

// Which operation gives a field its fresh value back.
enum class Group {
    Normal,    // OnInitNormalParameters
    Setup,     // OnInitParameters
    Both,      // either
    SetupAll,  // OnInitParameters(TRUE) only
    Keep,      // neither
};

// One row of the table. Values are compared as text, so fields of different types share one check.
// A null change means that the setter of another row moves the field; CheckReset still demands
// that its value has left fresh.
struct Field {
    const char* name;
    std::function<std::string(Agent&)> probe;
    std::string fresh;                   // the value of a fresh agent
    std::function<void(Agent&)> change;  // moves the value away from fresh
    Group group;
    // The mark "=" means "same as fresh". An empty string could not say that, since it is itself a
    // value that fields take.
    std::string afterReset = "=";  // the value its reset gives, when it is not the fresh one
};

// Everything the table's setters need from outside: a body, files and records that outlive it.
struct World {
    // Stays ahead of programFile, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    enginetest::TestFolder folder{"agent-fields"};
    std::unique_ptr<C_WriterDaughterBoardInfo> body =
        agenttest::MakeBody("[DeviceInfo]\nDeviceName=ZT100A\n");
    // The rows compare only the addresses of these two records, never their contents.
    tagPartInfoHeader partInfo;
    tagTimeTagInfo timeTags;
    std::string programFile = folder / "program.bin";
    std::string bootHeader = "AgentFieldsBootHeader.bin";
    World() {
        // The file has content because BinFileSize has no setter of its own and must still leave 0
        // while the table's setters run.
        enginetest::WriteFile(programFile, std::string(300, 'p'));
        std::string header(0x200, '\0');
        // A single byte other than zero. UserAreaSectorOffset has to move away from 0 once this
        // file is named, or its row fails.
        header[0x110] = 0x40;
        enginetest::WriteFile(enginetest::Root() / "program" / bootHeader, header);
    }
    // The boot header lies outside the test folder, so it has to be removed by name.
    ~World() { fs::remove(enginetest::Root() / "program" / bootHeader); }
};

// Builds the rows in the order in which CheckReset runs their setters. The order matters where one
// setter touches the field of another row, as SetBodyName does with TopSideMark. Some lambdas hold
// w by reference, so the World has to outlive the rows. Fields that share a setter but not a reset
// need separate rows: SetOTPLEDNumber(7, 1) serves both OTPLEDAction, which the normal reset
// clears, and OTPLEDNumber, which belongs to the set-up.
std::vector<Field> Fields(World& w) {
    std::vector<Field> rows = {
        // Normal-mode state.
        {"DebugModeEnable", [](Agent& a) { return Str(a.GetDebugModeEnable()); }, "0",
         [](Agent& a) { a.SetDebugModeEnable(1); }, Group::Normal},
        {"OnlineModeEnable", [](Agent& a) { return Str(a.GetOnlineModeEnable()); }, "0",
         [](Agent& a) { a.SetOnlineModeEnable(1); }, Group::Normal},
        {"BodyUnauthorizedStatus", [](Agent& a) { return Str(a.GetBodyUnauthorizedStatus()); }, "0",
         [](Agent& a) { a.SetBodyUnauthorizedStatus(1); }, Group::Normal},
        {"UsingFirmwareUnauthorizedStatus",
         [](Agent& a) { return Str(a.GetUsingFirmwareUnauthorizedStatus()); }, "0",
         [](Agent& a) { a.SetUsingFirmwareUnauthorizedStatus(1); }, Group::Normal},
        {"ConfigurationType", [](Agent& a) { return Str(a.GetConfigurationType()); }, "0",
         [](Agent& a) { a.SetConfigurationType(3); }, Group::Normal},
        {"SpecialOptionFlag", [](Agent& a) { return Str(a.GetSpecialOptionFlag()); }, "0",
         [](Agent& a) { a.SetSpecialOptionFlag(0x81); }, Group::Normal},
        {"DebugSaveFileStatus", [](Agent& a) { return Str(a.GetDebugSaveFileStatus()); }, "0",
         [](Agent& a) { a.SetDebugSaveFileStatus(1); }, Group::Normal},
        {"DFUFirmwareVersion", [](Agent& a) { return Str(a.GetDFUFirmwareVersion()); }, "0",
         [](Agent& a) { a.SetDFUFirmwareVersion(0x0103); }, Group::Normal},
        {"LanguageID", [](Agent& a) { return Str(a.GetLanguageID()); }, "1033",
         [](Agent& a) { a.SetLanguageID(2052); }, Group::Normal},
        {"UserAreaSectorOffset", [](Agent& a) { return Str(a.GetUserAreaSectorOffset()); }, "0",
         [&w](Agent& a) { a.SetBootHeaderFilePath(w.bootHeader.c_str()); }, Group::Normal},
        {"ExtBridgeTimeout", [](Agent& a) { return Str(a.GetExtBridgeTimeout()); }, "4294967295",
         [](Agent& a) { a.SetExtBridgeTimeout(5000); }, Group::Normal},
        {"ExtBridgeCheckBusyAction", [](Agent& a) { return Str(a.GetExtBridgeCheckBusyAction()); }, "1",
         [](Agent& a) { a.SetExtBridgeCheckBusyAction(0); }, Group::Normal},
        {"OTPLEDAction", [](Agent& a) { return Str(a.GetOTPLEDAction()); }, "0",
         [](Agent& a) { a.SetOTPLEDNumber(7, 1); }, Group::Normal},
        {"OTPLEDNumber", [](Agent& a) { return Str(a.GetOTPLEDNumber()); }, "0", nullptr, Group::Setup},
        {"DeviceInfoList",
         [](Agent& a) {
             TextList l;
             a.GetDeviceInfoList(l);
             return Join(l);
         },
         "",
         [](Agent& a) {
             a.SetDeviceInfoList(List({"a.dev", "b.dev"}));
         },
         Group::Normal},
        {"SupportBodyList",
         [](Agent& a) {
             TextList l;
             a.GetSupportBodyList(l);
             return Join(l);
         },
         "", [](Agent& a) { a.SetSupportBodyList(List({"ZT100A"})); }, Group::Normal},
        {"SpecialVersionListFilePath",
         [](Agent& a) {
             TextList l;
             a.GetSpecialVersionListFilePath(l);
             return Join(l);
         },
         "", [](Agent& a) { a.SetSpecialVersionListFilePath(List({"v1.ini"})); }, Group::Normal},
        {"SpecialSupportBodyFileFilePath",
         [](Agent& a) {
             TextList l;
             a.GetSpecialSupportBodyFileFilePath(l);
             return Join(l);
         },
         "", [](Agent& a) { a.SetSpecialSupportBodyFileFilePath(List({"s1.ini"})); }, Group::Normal},
        {"PartData",
         [](Agent& a) {
             uint32_t n = 0;
             // The getter has a statement of its own so that n is filled before it is passed to
             // Bytes. Inside one call the order in which arguments are evaluated is not fixed, and
             // n might still be 0.
             auto d = a.GetPartData("FIRMWARE", &n);
             return Bytes(std::move(d), n);
         },
         "(null)", [](Agent& a) { a.SetPartData("FIRMWARE", reinterpret_cast<const uint8_t*>("fw"), 2); },
         Group::Normal},
        {"DeviceParameterSetting",
         [](Agent& a) {
             uint32_t n = 0;
             auto d = a.GetDeviceParameterSetting(&n);
             // The element is read only when there is a buffer. The text holds the reported size
             // and the first element, so a difference in a later element would not show.
             return d ? Str(n) + ":" + Str(d[0]) : "(null)";
         },
         "(null)",
         [](Agent& a) {
             // This array is gone when the setter returns, yet the field is probed later, so the
             // row relies on the value not depending on it.
             const uint16_t w16[2] = {0x1234, 1};
             a.SetDeviceParameterSetting(w16, 2);
         },
         Group::Both},

        // The set-up of one download.
        {"LoadFromConfigFileStatus", [](Agent& a) { return Str(a.GetLoadFromConfigFileStatus()); }, "0",
         [](Agent& a) { a.SetLoadFromConfigFileStatus(1); }, Group::Setup},
        {"DisableAllControlsStatus", [](Agent& a) { return Str(a.GetDisableAllControlsStatus()); }, "0",
         [](Agent& a) { a.SetDisableAllControlsStatus(1); }, Group::Setup},
        {"IsHDBFile", [](Agent& a) { return Str(a.GetIsHDBFile()); }, "0",
         [](Agent& a) { a.SetIsHDBFile(1); }, Group::Setup},
        {"DownloadProcessFlag", [](Agent& a) { return Str(a.GetDownloadProcessFlag()); }, "0",
         [](Agent& a) { a.SetDownloadProcessFlag(1); }, Group::Setup},
        {"FilePath", [](Agent& a) { return Str(a.GetFilePath()); }, "",
         [&w](Agent& a) { a.SetFilePath(w.programFile.c_str()); }, Group::Setup},
        {"BinFileSize", [](Agent& a) { return Str(a.GetBinFileSize()); }, "0", nullptr, Group::Setup},
        {"StartAddress", [](Agent& a) { return Str(a.GetStartAddress()); }, "0",
         [](Agent& a) { a.SetStartAddress(0x100); }, Group::Setup},
        {"EndAddress", [](Agent& a) { return Str(a.GetEndAddress()); }, "0",
         [](Agent& a) { a.SetEndAddress(0x1FFF); }, Group::Setup},
        {"BinFileCheckSum", [](Agent& a) { return Str(a.GetBinFileCheckSum()); }, "0",
         [](Agent& a) { a.SetBinFileCheckSum(0xABCD); }, Group::Setup},
        {"TempBinFileCheckSum", [](Agent& a) { return Str(a.GetTempBinFileCheckSum()); }, "0",
         [](Agent& a) { a.SetTempBinFileCheckSum(0x1234); }, Group::Setup},
        {"ProgramTimeLimit",
         [](Agent& a) { return Str(a.GetProgramTimeLimitAction()) + "/" + Str(a.GetProgramLimitTimeSize()); },
         "0/1048576", [](Agent& a) { a.SetProgramTimeLimit(77, 1); }, Group::Setup},
        {"ADTrim",
         [](Agent& a) {
             // Nine values of one setter joined by bars; the fresh text "0||0||0|3|3||" has empty
             // strings for both voltages, the threshold and the AD value, and 3 for the SH and AD
             // clock indexes. One moved part is enough to pass the check for a change, but after
             // the reset every part has to be right. VDDIdealValue has its own row because both
             // resets keep it.
             return Str(a.GetADTrimAction()) + "|" + Str(a.GetVDDVoltage()) + "|" +
                    Str(a.GetRefVoltageIndex()) + "|" + Str(a.GetTargetVoltage()) + "|" +
                    Str(a.GetInternalCLKIndex()) + "|" + Str(a.GetSHCLKIndex()) + "|" +
                    Str(a.GetADCLKIndex()) + "|" + Str(a.GetThreshold()) + "|" + Str(a.GetADValue());
         },
         "0||0||0|3|3||", [](Agent& a) { a.SetADTrim("5.00", 2, "3.30", 1, 4, 5, "0x80", "0x123", 42, 1); },
         Group::Setup},
        {"VDDIdealValue", [](Agent& a) { return Str(a.GetVDDIdealValue()); }, "0", nullptr, Group::Keep},
        {"SerialNumbers",
         [](Agent& a) {
             TextList l;
             a.GetSerialNumberListArray(l);
             // The list comes last, so an empty one leaves only the closing bar of the fresh text,
             // after seven zeros.
             return Str(a.GetSerialNumberAction()) + "|" + Str(a.GetSerialNumberLength()) + "|" +
                    Str(a.GetSerialNumberType()) + "|" + Str(a.GetSerialNumberStartAddress()) + "|" +
                    Str(a.GetSerialNumberActualSize()) + "|" + Str(a.GetSerialNumberCSVVersion()) + "|" +
                    Str(a.GetSerialNumberCount()) + "|" + Join(l);
         },
         "0|0|0|0|0|0|0|",
         [](Agent& a) {
             a.SetSerialNumber(4, 1, 0x3FF0, 4, 0x1001, List({"0A", "0B"}), 1, 1);
         },
         Group::Setup},
        {"VDDTargetBoardChargeTime", [](Agent& a) { return Str(a.GetVDDTargetBoardChargeTime()); }, "20",
         [](Agent& a) { a.SetVDDTargetBoardChargeTime(50); }, Group::Setup},
        {"TextShow", [](Agent& a) { return Str(a.GetTextShowAction()) + "|" + Str(a.GetTextShow()); }, "0|",
         [](Agent& a) { a.SetTextShow("HELLO", 1); }, Group::Setup},
        {"OSCTrim",
         [](Agent& a) {
             return Str(a.GetOSCTrimAction()) + "|" + Str(a.GetOSCTrimFrequency()) + "|" +
                    Str(a.GetOSCTrimPercentPositive()) + "|" + Str(a.GetOSCTrimPercentNegative());
         },
         "0|0||", [](Agent& a) { a.SetOSCTrim(8000000, "1.5", "2.5", 1); }, Group::Setup},
        {"LowVDDVerifyStatus", [](Agent& a) { return Str(a.GetLowVDDVerifyStatus()); }, "0",
         [](Agent& a) { a.SetLowVDDVerifyStatus(1); }, Group::Setup},
        {"DeviceWriterID", [](Agent& a) { return Str(a.GetDeviceWriterID()); }, "",
         [](Agent& a) { a.SetDeviceWriterID("DEV-1"); }, Group::Setup},
        {"OldWriterID", [](Agent& a) { return Str(a.GetOldWriterID()); }, "",
         [](Agent& a) { a.SetOldWriterID("OLD-1"); }, Group::Setup},
        {"NewWriterID", [](Agent& a) { return Str(a.GetNewWriterID()); }, "",
         [](Agent& a) { a.SetNewWriterID("NEW-1"); }, Group::Setup},
        {"FusewrightMPTitleName", [](Agent& a) { return Str(a.GetFusewrightMPTitleName()); },
         "Fusewright for Mass Production", [](Agent& a) { a.SetFusewrightMPTitleName("Line 7"); },
         Group::Setup},
        {"FusewrightMPLogo",
         [](Agent& a) {
             // Path and name have a setter each but share this row; after the set-up reset both
             // must be empty to give "|".
             return Str(a.GetFusewrightMPLogoFilePath()) + "|" + Str(a.GetFusewrightMPLogoFileName());
         },
         "|",
         [](Agent& a) {
             a.SetFusewrightMPLogoFilePath("/no/logo.png");
             a.SetFusewrightMPLogoFileName("l.png");
         },
         Group::Setup},
        {"UploadData",
         [](Agent& a) {
             uint32_t n = 0;
             auto d = a.GetUploadData(&n);
             return Bytes(std::move(d), n);
         },
         "(null)", [](Agent& a) { a.SetUploadData(reinterpret_cast<const uint8_t*>("up"), 2); },
         Group::Setup},
        {"UniqueIDData",
         [](Agent& a) {
             Agent::UniqueIDData d;
             a.GetUniqueIDData(d);
             // Element 0 is not shown; the flag comes from its own getter instead.
             return Str(a.GetUniqueIDFlag()) + "|" + Str(d[1]) + "|" + Str(d[2]) + "|" + Str(d[3]) + "|" +
                    Str(d[4]);
         },
         "0|0|0|0|0", [](Agent& a) { a.SetUniqueIDData(1, 0x1F00, 0x11223344, 0x55667788, 8); },
         Group::Setup},
        {"BodyInfo", [](Agent& a) { return a.GetBodyInfo() ? std::string("body") : "none"; }, "none",
         [&w](Agent& a) { a.SetBodyInfo(w.body.get(), 0, 0); }, Group::SetupAll},

        // Kept by both.
        {"BodyName", [](Agent& a) { return Str(a.GetBodyName()); }, "",
         [](Agent& a) {
             a.SetBodyName("ZT100A/ZT100B");
             // This second call settles the name from which the set-up reset derives the mark
             // again, hence the "ZT100A" in the TopSideMark row.
             a.SetBodyName("ZT100A");
         },
         Group::Keep},
        {"PasswordForMassProduction", [](Agent& a) { return Str(a.GetPasswordForMassProduction()); }, "",
         [](Agent& a) { a.SetPasswordForMassProduction("pw-1"); }, Group::Keep},
        {"PartInfoHeader",
         [&w](Agent& a) { return std::string(a.GetPartInfoHeader() == &w.partInfo ? "set" : "none"); },
         "none", [&w](Agent& a) { a.SetPartInfoHeader(&w.partInfo); }, Group::Keep},
        {"TimeTagInfo",
         [&w](Agent& a) { return std::string(a.GetTimeTagInfo() == &w.timeTags ? "set" : "none"); }, "none",
         [&w](Agent& a) { a.SetTimeTagInfo(&w.timeTags); }, Group::Keep},
        {"VersionListInfo",
         [](Agent& a) {
             tagVersionListInfo v;
             a.GetVersionListInfo(v);
             // A fresh agent is expected to have no names, so element 0 is read only after the
             // check for an empty list; the text is then "0|".
             return Str(v.dwCount) + "|" + (v.FileName.empty() ? "" : std::string(v.FileName[0]));
         },
         "0|",
         [](Agent& a) {
             tagVersionListInfo v;
             v.dwCount = 1;
             v.FileName = {"WTR_STD_MAIN"};
             v.HDBVersion = v.FoundVersion = {0x103};
             v.CheckSum = {0x2AB};
             a.SetVersionListInfo(v);
         },
         Group::Keep},
        {"ExtensionExportInfo",
         [](Agent& a) {
             Agent::ExtensionExportInfo r;
             a.GetExtensionExportInfo(r);
             // Two elements far apart stand for the whole block. They appear as numbers, so the
             // setter's 'Q' and 9 read "81|9".
             return Str(r[0]) + "|" + Str(r[2047]);
         },
         "0|0",
         [](Agent& a) {
             Agent::ExtensionExportInfo r{};
             r[0] = 'Q';
             r[2047] = 9;
             a.SetExtensionExportInfo(r);
         },
         Group::Keep},
        {"BodyListData",
         [](Agent& a) {
             tagBodyListData t;
             a.GetBodyListData(t);
             TextList row;
             // Row 0 is asked for even when the table is empty; the fresh text "0|" expects the
             // row to stay empty then.
             t.GetRow(0, row);
             return Str(t.GetHeaderCount()) + "|" + Join(row);
         },
         "0|",
         [](Agent& a) {
             tagBodyListData t;
             t.SetHeader(List({"ZT100"}));
             t.SetRow(0, List({"ZT100A", "ZT100B"}));
             a.SetBodyListData(t);
         },
         Group::Keep},
    };

    // Operations chosen and allowed: normal-mode flags, plain stores.
#define FW_FLAG_ROW(name)                                                    \
    rows.push_back({#name, [](Agent& a) { return Str(a.Get##name()); }, "0", \
                    [](Agent& a) { a.Set##name(1); }, Group::Normal});
    // The macro pastes the name behind Get and Set and also makes it the row's label, so an entry
    // needs a getter and a setter of exactly that name. The rows expect 0 in a fresh agent and set
    // 1.
    FW_FLAG_ROW(EraseAction)
    FW_FLAG_ROW(EraseEnable)
    FW_FLAG_ROW(BlankCheckAction)
    FW_FLAG_ROW(BlankCheckEnable)
    FW_FLAG_ROW(VerifyAction)
    FW_FLAG_ROW(VerifyEnable)
    FW_FLAG_ROW(ProgramAction)
    FW_FLAG_ROW(ProgramEnable)
    FW_FLAG_ROW(SecureAction)
    FW_FLAG_ROW(SecureEnable)
    FW_FLAG_ROW(BinFileHasSecureEnable)
    FW_FLAG_ROW(UploadAction)
    FW_FLAG_ROW(ExtBridgeAction)
    FW_FLAG_ROW(ExtBridgeEnable)
#undef FW_FLAG_ROW

    // Paths: only block information, upload and compare belong to the set-up of one download.
#define FW_PATH_ROW(name, group)                                            \
    rows.push_back({#name, [](Agent& a) { return Str(a.Get##name()); }, "", \
                    [](Agent& a) { a.Set##name("DeviceInfo\\" #name ".bin"); }, Group::group});
    FW_PATH_ROW(AppHeaderFilePath, Keep)
    FW_PATH_ROW(StandardFirmwareFilePath, Keep)
    FW_PATH_ROW(DFURootFirmwareFilePath, Keep)
    FW_PATH_ROW(ISPBinFilePath, Keep)
    FW_PATH_ROW(BootLoaderFilePath, Keep)
    FW_PATH_ROW(SerialNumberTemplateFilePath, Keep)
    FW_PATH_ROW(MultiBin0FilePath, Keep)
    FW_PATH_ROW(MultiBin1FilePath, Keep)
    FW_PATH_ROW(MultiBin2FilePath, Keep)
    FW_PATH_ROW(MultiBin3FilePath, Keep)
    FW_PATH_ROW(MultiBin4FilePath, Keep)
    FW_PATH_ROW(MultiBin5FilePath, Keep)
    FW_PATH_ROW(MultiBin6FilePath, Keep)
    FW_PATH_ROW(MultiBin7FilePath, Keep)
    FW_PATH_ROW(MultiBin8FilePath, Keep)
    FW_PATH_ROW(ConfigurationData0FilePath, Keep)
    FW_PATH_ROW(ConfigurationData1FilePath, Keep)
    FW_PATH_ROW(ConfigurationData2FilePath, Keep)
    FW_PATH_ROW(ConfigurationData3FilePath, Keep)
    FW_PATH_ROW(ConfigurationData4FilePath, Keep)
    FW_PATH_ROW(SupportBodyListFilePath, Keep)
    FW_PATH_ROW(VersionListFilePath, Keep)
    FW_PATH_ROW(UserGuideENFilePath, Keep)
    FW_PATH_ROW(UserGuideTCFilePath, Keep)
    FW_PATH_ROW(UserGuideSCFilePath, Keep)
    FW_PATH_ROW(FusewrightMPUserGuideENFilePath, Keep)
    FW_PATH_ROW(FusewrightMPUserGuideTCFilePath, Keep)
    FW_PATH_ROW(FusewrightMPUserGuideSCFilePath, Keep)
    FW_PATH_ROW(TroubleshootingGuideENFilePath, Keep)
    FW_PATH_ROW(TroubleshootingGuideTCFilePath, Keep)
    FW_PATH_ROW(TroubleshootingGuideSCFilePath, Keep)
    FW_PATH_ROW(NoticeForAutoLoaderENFilePath, Keep)
    FW_PATH_ROW(NoticeForAutoLoaderTCFilePath, Keep)
    FW_PATH_ROW(NoticeForAutoLoaderSCFilePath, Keep)
    FW_PATH_ROW(WriterCheckListFilePath, Keep)
    FW_PATH_ROW(HintPicFilePath, Keep)
    FW_PATH_ROW(HintPicDefaultFileName, Keep)
    FW_PATH_ROW(BlockInformationFilePath, Setup)
    FW_PATH_ROW(UploadFilePath, Setup)
    FW_PATH_ROW(CompareFilePath, Setup)
#undef FW_PATH_ROW
    // After the body name, which copies itself into the mark. The reset empties the mark, so it is derived
    // from the body name again.
    rows.push_back({"TopSideMark", [](Agent& a) { return Str(a.GetTopSideMatk()); }, "",
                    [](Agent& a) { a.SetTopSideMark("MARK"); }, Group::Setup, "ZT100A"});
    // No setter here, because the UserAreaSectorOffset row has already named the file. That one
    // call moves two fields with different fates: the normal reset takes the offset back to 0,
    // while the path survives both resets.
    rows.push_back({"BootHeaderFilePath", [](Agent& a) { return Str(a.GetBootHeaderFilePath()); }, "",
                    nullptr, Group::Keep});
    return rows;
}

// Records the text of every row at one moment, so that it can be compared after the agent has
// changed. The row names are the keys and must be unique: a second row of the same name would
// overwrite the value of the first.
std::map<std::string, std::string> Snapshot(Agent& agent, const std::vector<Field>& rows) {
    std::map<std::string, std::string> values;
    for (const Field& row : rows) {
        values[row.name] = row.probe(agent);
    }
    return values;
}

// Runs the probes alone and no setter, so each value comes from the constructor. EXPECT_EQ does
// not stop the loop, and one run reports every wrong default by its name.
TEST(FusewrightAgentFields, FreshAgentHoldsTheDefaults) {
    World world;
    Agent agent;
    for (const Field& row : Fields(world)) {
        EXPECT_EQ(row.probe(agent), row.fresh) << row.name;
    }
}

// Every field moved away from its default, then one reset: what the reset owns is fresh again,
// everything else keeps the value it was given.
void CheckReset(const std::function<void(Agent&)>& reset, const std::function<bool(Group)>& resets) {
    // Declared before the agent and so destroyed after it: the agent is given pointers into the
    // World, such as &w.partInfo, and the rows refer to it as well.
    World world;
    Agent agent;
    const std::vector<Field> rows = Fields(world);
    for (const Field& row : rows) {
        if (row.change) {
            row.change(agent);
        }
    }
    // Taken after the last setter, not after each one, because a later setter may alter an earlier
    // field. What the whole sequence left behind is what a kept field must still show after the
    // reset.
    const std::map<std::string, std::string> changed = Snapshot(agent, rows);
    for (const Field& row : rows) {
        // Without this check a field whose setter does nothing would pass the reset check below
        // although the reset never touched it.
        EXPECT_NE(changed.at(row.name), row.fresh) << row.name << " was not changed by the table's setter";
    }
    reset(agent);
    for (const Field& row : rows) {
        // Three outcomes are possible. LanguageID, set to 2052, must be "1033" again after the
        // normal reset, which owns it, but stay as it was after the set-up reset, which does not.
        // TopSideMark goes to its afterReset value "ZT100A" instead of its fresh "".
        const std::string expected =
            resets(row.group) ? (row.afterReset == "=" ? row.fresh : row.afterReset) : changed.at(row.name);
        EXPECT_EQ(row.probe(agent), expected) << row.name;
    }
}

// With the argument 0 the body pointer has to survive, so BodyInfo, the one SetupAll row, must
// still read "body". The rows of the Normal group keep their changed values too.
TEST(FusewrightAgentFields, OnInitParametersResetsTheDownloadSetUpAndKeepsTheBody) {
    CheckReset([](Agent& a) { a.OnInitParameters(0); },
               [](Group g) { return g == Group::Setup || g == Group::Both; });
}

// The argument 1 adds only the SetupAll group, so BodyInfo must read "none". BodyName is in Keep
// even here, which is why the mark is still expected to come back as "ZT100A".
TEST(FusewrightAgentFields, OnInitParametersWithAllAlsoForgetsTheBody) {
    CheckReset([](Agent& a) { a.OnInitParameters(1); },
               [](Group g) { return g == Group::Setup || g == Group::Both || g == Group::SetupAll; });
}

// The set-up of the download has to survive this reset, including the file path and the body.
// DeviceParameterSetting is the one row in Both, so it must be "(null)" again here as well as
// after OnInitParameters.
TEST(FusewrightAgentFields, OnInitNormalParametersResetsTheNormalModeState) {
    CheckReset([](Agent& a) { a.OnInitNormalParameters(); },
               [](Group g) { return g == Group::Normal || g == Group::Both; });
}

}  // namespace
