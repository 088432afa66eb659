// The sample reference data set as the build installs it: every body file loads with the values
// its text gives (the sealed ones through the cipher library), the board file gives its boards,
// the placeholders the later parts name are where they are looked for, and the sample program the
// README's first download names for each body is there, of the kind its Load File opens on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"
#include "engine/actions/WriterAction.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/actions/WriterStatus.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "foundation/common/SumRV.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/Files.h"
#include "platform/testing/ListTexts.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using Body = C_WriterDaughterBoardInfo;

const std::string kDeviceInfo = std::string(FW_BIN_DIR) + "/DeviceInfo/";
const std::string kFirmware = std::string(FW_BIN_DIR) + "/Firmware/";

// The installation's program folder, so the data-file decrypter finds the cipher library there;
// the built-in settings, and a registry of its own (no debug log is written into the folder).
class SampleSetEnvironment : public testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<fwtest::TestFolder>("deviceinfo");
        registry_ =
            std::make_unique<fwtest::ScopedEnv>("FUSEWRIGHT_REGISTRY_DIR", (*root_ / "registry").c_str());
        settings_ =
            std::make_unique<fwtest::ScopedEnv>("FUSEWRIGHT_SETTINGS_FILE", (*root_ / "none.ini").c_str());
        platform::OverrideProgramPathForTesting(std::string(FW_BIN_DIR) + "/deviceinfo_tests");
    }
    void TearDown() override {
        platform::OverrideProgramPathForTesting("");
        settings_.reset();
        registry_.reset();
        root_.reset();
    }

private:
    std::unique_ptr<fwtest::TestFolder> root_;
    std::unique_ptr<fwtest::ScopedEnv> registry_, settings_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new SampleSetEnvironment);

std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

int ActionLines(const std::string& plainPath, const char* section) {
    // The sections the hook will fill, counted from the plain text.
    std::ifstream in(plainPath);
    std::string line, current;
    int count = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.rfind("Action", 0) == 0 && line.rfind("ActionCount", 0) != 0) {
            ++count;
        }
    }
    return count;
}

// The compare of the upload dialog runs the Fusewright verify list when there is one: it must
// compare buffers, or no difference is ever found.
bool VerifyListCompares(Body& body) {
    const WriterActionList& list = body.GetActionList(BodyActionSection::OTPFusewrightVerify);
    for (int i = 0; i < list.GetCount(); ++i) {
        if (std::string(list.GetAt(i)->GetActionName()) == "C_WriterActionVerifyBuffer") {
            return true;
        }
    }
    return false;
}

struct Sample {
    const char* file;
    bool sealed;
    std::function<void(const Body&)> check;
};

const Sample kSamples[] = {
    {"ZT100A.dev", false,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "ZT100A");
         EXPECT_EQ(b.GetBoardID(), 0x0110);
         EXPECT_EQ(b.GetMemorySize(), 18u);
         EXPECT_EQ(b.GetCodeSize(), 0x4800u);  // MemorySize KB, no CodeSize of its own
         EXPECT_EQ(b.GetVDDStepIndex(), 0x1C);
         EXPECT_EQ(b.GetDefaultClockFreq(), 4000000u);
         EXPECT_EQ(b.GetReadClockFreq(), 8000000u);
         EXPECT_EQ(b.GetInfoCommand(), 0x21);
         EXPECT_EQ(b.GetQVInfoStartAddr(), 0x47C0u);
         EXPECT_EQ(b.GetDelayAfterReset(), 8);
         EXPECT_EQ(b.GetEraseCount(), 4);  // written as 0
         EXPECT_EQ(b.GetFPGATimeout(), 6);
         EXPECT_EQ(b.GetRetryCount(), 3);
         EXPECT_EQ(b.GetMinimumFPGAVersion(), 0x12);
         // The option block the ZT100 tool writes at 0x47F0 is no reserved area.
         ASSERT_EQ(b.GetReservedList().GetCount(), 1);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->offset, 0x47C0u);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->length, 0x30u);
         EXPECT_EQ(fwtest::ListTexts(b.GetOSCTrimPercentList()),
                   (std::vector<std::string>{"0.5%", "1%", "2%", "3%"}));
         EXPECT_EQ(b.GetOSCTrimPercentDefaultIndex(), 1);
         EXPECT_EQ(b.GetScribeIIOperationMode(), 1);
         EXPECT_STREQ(b.GetScribe2ReadVdd(), "5.00");
         EXPECT_STREQ(b.GetScribe2ProgVpp(), "8.50");
         EXPECT_STREQ(b.GetADTrimThreadhold(), "10.00");  // A/D trim set up, no threshold given
         ASSERT_EQ(b.GetInternalClockList().size(), 3u);
         EXPECT_EQ(b.GetInternalClockList()[2].text, "4 MHz");
         EXPECT_EQ(b.GetInternalClockList()[2].value, 3);
         ASSERT_EQ(b.GetSHCKLClockList().size(), 2u);
         EXPECT_EQ(b.GetSHCKLClockList()[1].text, "HCLK/4");
         ASSERT_EQ(b.GetADCLKClockList().size(), 2u);
         EXPECT_EQ(b.GetADCLKClockList()[1].value, 0x10);
         EXPECT_EQ(b.GetVDDTargetBoardChargeTime(), 300);
         EXPECT_EQ(b.GetCheckPatternCount(), 0);
     }},
    {"ZT200A.dev", true,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "ZT200A");
         EXPECT_EQ(b.GetBoardID(), 0x0120);
         EXPECT_EQ(b.GetSupportICCount(), 8);
         EXPECT_EQ(b.GetReadClockFreq(), 2000000u);  // absent: the default clock
         EXPECT_EQ(b.GetNeedCheckBinTag(), 1u);
         EXPECT_EQ(b.GetSecurityEnable(), 1u);
         EXPECT_EQ(b.GetSecurityAddress(), 0x0809u);
         EXPECT_EQ(b.GetSecurityBitPos(), 7);
         EXPECT_EQ(b.GetSecurityCheckValue(), 0xA5u);
         EXPECT_EQ(b.GetVerifyVDD2StepIndex(), 0x18);
         EXPECT_EQ(fwtest::ListTexts(b.GetSupportBodyList()),
                   (std::vector<std::string>{"ZT200A", "ZT200B", "ZT200C"}));
         EXPECT_EQ(fwtest::ListTexts(b.GetSupportBodyNoticeList()),
                   (std::vector<std::string>{"", "Same pin-out as ZT200A", "Needs the 28-pin socket"}));
         EXPECT_EQ(b.GetCodeSize(), 0x1000u);
         // The option bytes the ZT200 tool converts are no reserved area.
         EXPECT_EQ(b.GetReservedList().GetCount(), 0);
         EXPECT_STREQ(b.GetScribeIIFirmwareFile(), "QVFW_ZT200");
         EXPECT_EQ(b.GetSupportExtBridge(), 1u);
         EXPECT_EQ(b.GetSupportExtBridgeMode(), 1u);
         EXPECT_EQ(b.GetScribe2SupportType1(), 2u);
         EXPECT_STREQ(b.GetScribe2SupportType1HintMessage(),
                      "Fit the power extender board before programming ");
         EXPECT_STREQ(b.GetScribeIISupportTypeSelBodyHintMsg(), "This body needs the power extender board.");
         EXPECT_STREQ(b.GetHintPictureFilePath(), "ZT200A_Extender.png");
         ASSERT_EQ(b.GetCheckPatternCount(), 2);
         EXPECT_EQ(b.GetCheckPatterns()[1].address, 0x0819u);
         EXPECT_EQ(b.GetCheckPatterns()[1].value, 0x18);
     }},
    {"ZT300A.dev", true,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "ZT300A/ZT300B");
         EXPECT_EQ(b.GetMemorySize(), 256u);
         EXPECT_EQ(b.GetCodeSize(), 0x40000u);
         EXPECT_EQ(b.GetDefaultClockFreq(), 16000000u);
         EXPECT_EQ(b.GetReadClockFreq(), 24000000u);
         EXPECT_EQ(b.GetNeedCheckBinTag(), 2u);
         EXPECT_EQ(b.GetFPGATimeout(), 4);  // written as 0
         EXPECT_EQ(b.GetRetryCount(), 1);   // written as 0
         EXPECT_EQ(b.GetSupportHDBFileOnly(), 1u);
         EXPECT_EQ(b.GetSupportReadHDBFileFromOTP(), 1);
         // The ZT300 tool's SECURITY bit, and its option block and body name no reserved area.
         EXPECT_EQ(b.GetSecurityAddress(), 0x3F7u);
         EXPECT_EQ(b.GetSecurityBitPos(), 7);
         EXPECT_EQ(b.GetStandAloneCodeOffset(), 0u);
         ASSERT_EQ(b.GetReservedList().GetCount(), 1);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->offset, 0x3F8u);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->fill, 0x00u);
         EXPECT_EQ(b.GetScribeIIEnableOptionTool(), 1u);
         EXPECT_STREQ(b.GetScribeIIMultiBin0FilePath(), "ZT300A_Sub");
         EXPECT_STREQ(b.GetScribeIIMultiBin2FilePath(), "");
         EXPECT_STREQ(b.GetScribeIIMultiBin8FilePath(), "ZT300A_Tail");
         EXPECT_STREQ(b.GetScribeIIConfigData4FilePath(), "ZT300A_Calib");
         EXPECT_EQ(b.GetBlockInfoSize(), 0x200u);
         EXPECT_EQ(b.GetScribeIIOperationMode(), 0);
         EXPECT_EQ(b.GetScribeIIPageModeForce(), 1);
         EXPECT_EQ(b.GetScribeIIDisableOnlineMode(), 1u);
         EXPECT_EQ(b.GetTargetIDMask(), 0x00FFFFFFu);
         EXPECT_EQ(fwtest::ListTexts(b.GetSupportBodyNoticeList()),
                   (std::vector<std::string>{"Stored body name ZT300B"}));
     }},
    {"ZT400A.dev", true,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "ZT400A");
         EXPECT_EQ(b.GetSecurityEnable(), 1u);
         // The ZT400 tool's SECURE bit 7, bit 0 of the bit-reversed copy the body checks.
         EXPECT_EQ(b.GetSecurityAddress(), 0x3FEBu);
         EXPECT_EQ(b.GetSecurityBitPos(), 0);
         EXPECT_EQ(b.GetSupportBitReverse(), 1u);
         EXPECT_EQ(b.GetStandAloneNeedOffset(), 1);
         EXPECT_EQ(b.GetStandAloneProgramOffset(), 0x8000u);
         EXPECT_EQ(b.GetStandAloneCodeOffset(), 0x0100u);
         EXPECT_EQ(b.GetReadClockFreq(), 8000000u);  // written as 0
         EXPECT_EQ(b.GetHardwareCheckSumCount(), 2);
         const uint32_t* verify = b.GetHardwareVerifyCheckSum();
         EXPECT_EQ(std::vector<uint32_t>(verify, verify + 3), (std::vector<uint32_t>{0x1234, 0x5678, 0}));
         EXPECT_EQ(b.GetHardwareBlankCheckSum()[1], 0xFF00u);
         EXPECT_EQ(b.GetHardwareCheckSumBitMode(), 0x10u);
         EXPECT_EQ(b.GetHardwareCheckSumMask(), 0xFFFFu);
         EXPECT_EQ(b.GetHardwareChecksumReserveValue(), 0);
         EXPECT_EQ(b.GetHardwareChecksumLoopsetNum(), 2u);
         EXPECT_EQ(b.GetScribe2RedoTimes(), 3);
         EXPECT_EQ(b.GetGetChecksumFromUploadFile(), 1u);
         // After the option block, which is no reserved area; the patterns ask for the tool's
         // tag 9A 87 as the bit-reversed copy reads it.
         ASSERT_EQ(b.GetReservedList().GetCount(), 1);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->offset, 0x3FECu);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->fill, 0xFFu);
         ASSERT_EQ(b.GetCheckPatternCount(), 2);
         EXPECT_EQ(b.GetCheckPatterns()[0].address, 0x3FE0u);
         EXPECT_EQ(b.GetCheckPatterns()[0].value, 0x59);
         EXPECT_EQ(b.GetCheckPatterns()[1].value, 0xE1);
     }},
    {"ZT500A.dev", true,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "ZT500A");
         EXPECT_EQ(b.GetMemoryType(), 4);
         EXPECT_EQ(b.GetMTPProgramMode(), 2);
         EXPECT_EQ(b.GetMTPSetVDDInFirmware(), 1);
         EXPECT_EQ(b.GetSoftwareCtrlVDD(), 1u);
         EXPECT_EQ(b.GetSupportErase(), 1u);
         EXPECT_EQ(b.GetSupportUploadOnly(), 1u);
         EXPECT_EQ(b.GetEraseCount(), 2);
         EXPECT_EQ(b.GetCodeSize(), 0x800u);
         EXPECT_EQ(b.GetScribeIIOperationMode(), 10);
         EXPECT_STREQ(b.GetScribe2ReadVdd(), "3.30");
         EXPECT_STREQ(b.GetScribe2ReadVdd2(), "2.20");
         EXPECT_EQ(b.GetLowVDDVerifyDefaultEnable(), 1u);
         EXPECT_EQ(b.GetSupportExtBridge(), 1u);
         EXPECT_EQ(b.GetSupportExtBridgeMode(), 2u);
         EXPECT_EQ(b.GetScribe2ModeLatchVdd(), 4500);
         EXPECT_EQ(b.GetScribe2ModeLatchVpp(), 6250);
         EXPECT_STREQ(b.GetADTrimThreadhold(), "12.50");
         EXPECT_EQ(b.GetModifyFrequencyToleranceRate(), 20);
         EXPECT_EQ(b.GetDisableSettingVDDTargetBoardChargeTime(), 1u);
         EXPECT_EQ(b.GetScribeIIEnableOptionTool(), 1u);
     }},
    {"WTR_KVOLT.dev", true,
     [](const Body& b) {
         EXPECT_STREQ(b.GetDeviceNameText(), "WTR_KVOLT");
         EXPECT_EQ(b.GetCodeSize(), 0x400u);
         EXPECT_STREQ(b.GetScribeIIFirmwareFile(), "QVFW_KVOLT");
         EXPECT_STREQ(b.GetHintPictureFilePath(), "WTR_KVOLT_Probe.png");
         ASSERT_EQ(b.GetReservedList().GetCount(), 1);
         EXPECT_EQ(b.GetReservedList().GetAt(0)->fill, 0xFFu);
     }},
};

class SampleBodies : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleBodies, LoadWithTheValuesOfTheirText) {
    const Sample& sample = GetParam();
    const std::string path = kDeviceInfo + sample.file;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(Head(path, 4) == "QVEN", sample.sealed);
    Body body;
    ASSERT_EQ(body.Load(path.c_str()), 0u);
    EXPECT_EQ(body.GetLoadStatus(),
              sample.sealed ? BodyFileStatus::LoadedFromDecrypted : BodyFileStatus::Loaded);
    EXPECT_EQ(body.GetDeviceName(), sample.sealed ? "" : sample.file);
    EXPECT_TRUE(body.GetLoadNotes().empty());
    sample.check(body);
    // The firmware of the body's name: writer HDB files beside a sealed body, where a plain image of
    // the same name would make them unverified; the plain body keeps a plain image.
    const std::string prefix =
        std::string(body.GetDeviceNameText()).substr(0, std::strcspn(body.GetDeviceNameText(), "/"));
    EXPECT_EQ(fs::exists(kFirmware + prefix + "_Main.bin"), !sample.sealed) << prefix;
    if (sample.sealed) {
        for (const char* part : {"_Main", "_Sub"}) {
            EXPECT_TRUE(fs::exists(kFirmware + prefix + part + ".hdb")) << prefix << part;
            EXPECT_FALSE(fs::exists(kFirmware + prefix + part + ".bin")) << prefix << part;
        }
    }
    // Every body can be uploaded and compared: its verify list compares buffers.
    EXPECT_NE(body.GetScribeIIEnableUpload(), 0u);
    EXPECT_GT(ActionLines(
                  std::string(FW_SAMPLE_SOURCE) + (sample.sealed ? "/Sealed/" : "/DeviceInfo/") + sample.file,
                  "OTPUpload"),
              0);
    EXPECT_TRUE(VerifyListCompares(body));
}

INSTANTIATE_TEST_SUITE_P(DeviceInfo, SampleBodies, ::testing::ValuesIn(kSamples), [](const auto& info) {
    const std::string file = info.param.file;
    return file.substr(0, file.find('.'));
});

// The bodies the README's first download names an HDB sample for: its scripts/run comment says
// "for A, B and C, whose dialog opens on "HDB Files (*.hdb)", <body>_Sample.hdb; for the others
// <body>_Sample.bin". Empty when the README says no such thing.
std::vector<std::string> ReadmeHdbSampleBodies() {
    const std::optional<std::string> readme =
        fwtest::ReadFile((fs::path(FW_SAMPLE_SOURCE).parent_path() / "README.md").string());
    if (!readme) {
        return {};
    }
    // The comment of the line, its continuation lines joined by single blanks.
    const size_t run = readme->find("    scripts/run ");
    if (run == std::string::npos) {
        return {};
    }
    std::string comment;
    std::istringstream lines(readme->substr(run));
    for (std::string line; std::getline(lines, line);) {
        const size_t hash = line.find('#');
        if (hash == std::string::npos || (!comment.empty() && line.find_first_not_of(' ') != hash)) {
            break;
        }
        const size_t text = line.find_first_not_of(' ', hash + 1);
        comment += (text == std::string::npos ? "" : line.substr(text)) + " ";
    }
    static const std::regex rule(
        R"re(for ([A-Z0-9_]+(?:, [A-Z0-9_]+)*(?: and [A-Z0-9_]+)?), whose dialog opens on "HDB Files )re"
        R"re(\(\*\.hdb\)", <body>_Sample\.hdb; for the others <body>_Sample\.bin)re");
    std::smatch match;
    if (!std::regex_search(comment, match, rule)) {
        return {};
    }
    std::vector<std::string> bodies;
    static const std::regex name("[A-Z0-9_]+");
    const std::string list = match[1];
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator(); ++it) {
        bodies.push_back(it->str());
    }
    return bodies;
}

// The README's first download, checked against the shipped set: for every body the sample it names
// lies in bin/Samples and is listed under the filter Load File opens on, "HDB Files (*.hdb)" for a
// body that takes HDB files (or only those), "Binary Files (*.bin)" otherwise; a body that opens on
// the .bin filter has no HDB sample. An HDB sample is a plain HDB for the name the main window
// selects the body by and unpacks to the sample program's bytes as stored (Load File then reverses
// them as it reverses the .bin for a body that keeps its images so).
TEST(SampleSet, TheReadmesSampleOfEveryBodyIsListedUnderTheFirstFilterOfItsLoadFile) {
    const std::vector<std::string> readmeHdb = ReadmeHdbSampleBodies();
    ASSERT_FALSE(readmeHdb.empty()) << "the README's scripts/run comment names no HDB sample rule";
    std::vector<std::string> hdbFirst;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file);
        Body body;
        ASSERT_EQ(body.Load((kDeviceInfo + sample.file).c_str()), 0u);
        const std::string stem = fs::path(sample.file).stem().string();
        const bool opensOnHdb = body.GetSupportHDBFile() != 0 || body.GetSupportHDBFileOnly() != 0;
        if (opensOnHdb) {
            hdbFirst.push_back(stem);
        }
        const bool readmeNamesHdb = std::find(readmeHdb.begin(), readmeHdb.end(), stem) != readmeHdb.end();
        const std::string program = std::string(FW_BIN_DIR) + "/Samples/" + stem + "_Sample";
        const std::string named = program + (readmeNamesHdb ? ".hdb" : ".bin");
        EXPECT_TRUE(fs::is_regular_file(named)) << named;
        EXPECT_EQ(fs::path(named).extension(), opensOnHdb ? ".hdb" : ".bin") << named;
        ASSERT_EQ(fs::exists(program + ".hdb"), opensOnHdb);
        if (!opensOnHdb) {
            continue;
        }
        const fwtest::TestFolder folder("sample-hdb");
        const std::string image = folder / "image.bin";
        C_QVHeaderBinFile hdb;
        hdb.SetBinFilePath(image.c_str());
        ASSERT_EQ(hdb.Load((program + ".hdb").c_str(), 1), 1);
        EXPECT_EQ(hdb.GetHeader().GetHDBType(), C_QVBinaryHeader::kTypePlain);
        EXPECT_STREQ(hdb.GetHeader().GetBodyName().c_str(), body.GetDeviceNameText());
        EXPECT_EQ(fwtest::ReadBytes(image), fwtest::ReadBytes(program + ".bin"));
    }
    // The README names every body that opens on HDB files, and only those.
    std::sort(hdbFirst.begin(), hdbFirst.end());
    std::vector<std::string> named = readmeHdb;
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, hdbFirst);
}

// A body's quick security check reads the byte its security bit lies in, and the value the writer
// verifies there is that one bit.
TEST(SampleSet, QuickSecurityChecksReadTheSecurityByte) {
    int checks = 0;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file);
        Body body;
        ASSERT_EQ(body.Load((kDeviceInfo + sample.file).c_str()), 0u);
        for (int s = 0; s < kBodyActionSectionCount; ++s) {
            const WriterActionList& list = body.GetActionList(static_cast<BodyActionSection>(s));
            for (int i = 0; i < list.GetCount(); ++i) {
                if (std::string(list.GetAt(i)->GetActionName()) != "C_WriterActionQuickSecureCheck") {
                    continue;
                }
                ++checks;
                EXPECT_EQ(list.GetAt(i)->GetParameter(0), body.GetSecurityAddress());
                EXPECT_EQ(list.GetAt(i)->GetParameter(1), 1u);
                ASSERT_LT(body.GetSecurityBitPos(), 8);
                EXPECT_EQ(body.GetSupportSecurityByteCovered(), 0u);
                EXPECT_EQ(body.GetSecurityVerifyValue(), 1u << body.GetSecurityBitPos());
            }
        }
    }
    EXPECT_GT(checks, 0);
}

TEST(SampleSet, FolderLoadsBoardsAndBodies) {
    C_USBWriterInfo info;
    info.Load(kDeviceInfo.c_str());
    ASSERT_EQ(info.GetBoardCount(), 2);
    EXPECT_STREQ(info.GetBoard(0)->Version, "QVB-0100");
    EXPECT_EQ(info.GetBoard(0)->clocks.GetCount(), 6);
    EXPECT_EQ(info.GetBoard(0)->clocks.GetAt(4)->clock, 16000000u);
    EXPECT_EQ(info.FindBoard("QVB-0800"), info.GetBoard(1));
    ASSERT_EQ(info.GetDaughterBoardCount(), 6);
    const char* names[] = {"WTR_KVOLT", "ZT100A", "ZT200A", "ZT300A/ZT300B", "ZT400A", "ZT500A"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(info.GetDaughterBoard(i)->GetDeviceNameText(), names[i]);
    }
    C_CLElementArray<C_CLString> plain;
    info.GetDeviceNameList(plain);
    ASSERT_EQ(plain.GetCount(), 1);  // the sealed bodies give no name
    EXPECT_EQ(plain.GetAt(0), "ZT100A.dev");

    // Each body's clocks select the settings of board 0.
    C_WriterStatus status(&info);
    status.SelectBody(1);
    EXPECT_EQ(status.GetDefaultClockSetting(), 0x0003);
    EXPECT_EQ(status.GetReadClockSetting(), 0x0004);
    status.SelectBody(3);
    EXPECT_EQ(status.GetDefaultClockSetting(), 0x0005);
    EXPECT_EQ(status.GetReadClockSetting(), 0x0006);
}

// Every action section appears in the set, with lines for the action engine to read.
TEST(SampleSet, EveryActionSectionHasLines) {
    const std::string sources[] = {
        std::string(FW_SAMPLE_SOURCE) + "/DeviceInfo/ZT100A.dev",
        std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT200A.dev",
        std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT300A.dev",
        std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT400A.dev",
        std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT500A.dev",
        std::string(FW_SAMPLE_SOURCE) + "/Sealed/WTR_KVOLT.dev",
    };
    for (int s = 0; s < kBodyActionSectionCount; ++s) {
        const char* section = Body::ActionSectionName(static_cast<BodyActionSection>(s));
        int lines = 0;
        for (const std::string& source : sources) {
            lines += ActionLines(source, section);
        }
        EXPECT_GT(lines, 0) << section;
    }
}

TEST(SampleSet, Placeholders) {
    const std::string boot = Head(kDeviceInfo + "BootHeader.bin", 0x114);
    ASSERT_EQ(boot.size(), 0x114u);
    const uint32_t offset = base::LoadLe32(reinterpret_cast<const uint8_t*>(boot.data()) + 0x110);
    EXPECT_NE(offset, 0u);
    EXPECT_EQ(offset % 128, 0u);
    EXPECT_EQ(Head(kDeviceInfo + "AppHeader.bin", 4), "QVAP");
    EXPECT_EQ(fs::file_size(kDeviceInfo + "AppHeader.bin"), 512u);
    for (const char* name : {"BootLoader.bin", "ISPProgram.bin"}) {
        EXPECT_TRUE(fs::exists(kDeviceInfo + name)) << name;
    }
    // The files the bodies and the program INI file name for a download's parts.
    for (const char* name :
         {"QVFW_STD.bin", "QVFW_DFU.bin", "QVFW_SUB.hdb", "QVFW_CFG.bin", "ZT300A_Bank1.bin",
          "ZT300A_Tail.bin", "ZT300A_Config.bin", "ZT300A_Calib.bin"}) {
        EXPECT_TRUE(fs::exists(kFirmware + name)) << name;
    }
    for (const char* name : {"Default.png", "ZT200A_Extender.png"}) {
        EXPECT_TRUE(fs::exists(kDeviceInfo + "HintPicture/" + name)) << name;
    }
}

// The writer firmware image a firmware upgrade downloads carries its version where the writer
// takes it from (after the image's tag "QVFW", a u16 least significant byte first at byte 0x30),
// and that is the version the program INI file asks of a writer: an upgraded writer is current.
TEST(SampleSet, TheUpgradeImageCarriesTheVersionTheProgramAsksFor) {
    const std::string ini = kDeviceInfo + "Fusewright.ini";
    const std::string path = platform::ProfileString("FILE", "DFU_FW_PATH", "", ini);
    ASSERT_EQ(path, "Firmware/QVFW_DFU");
    const std::string image = Head(std::string(FW_BIN_DIR) + "/" + path + ".bin", 0x32);
    ASSERT_EQ(image.size(), 0x32u);
    EXPECT_EQ(image.substr(0, 4), "QVFW");
    const uint16_t carried = base::LoadLe16(reinterpret_cast<const uint8_t*>(image.data()) + 0x30);
    EXPECT_EQ(carried, std::stoul(platform::ProfileString("OPTION", "DFU_VERSION", "", ini), nullptr, 16));
    EXPECT_EQ(carried, 0x0100);
}

// Every listed firmware verifies: only its HDB file exists, a writer HDB of the listed version,
// with the listed byte sum; and every body the support list names has a description file.
TEST(SampleSet, ListedFirmwareAndBodiesVerify) {
    const std::string list = kDeviceInfo + "VersionList.ini";
    const uint32_t count = static_cast<uint32_t>(
        std::stoul(platform::ProfileString("FIRMWAREVERSION", "VERSION_COUNT", "0", list)));
    ASSERT_GT(count, 0u);
    CFusewrightCommon common;
    for (uint32_t i = 0; i < count; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "VERSION_%04x", i);
        const std::string entry = platform::ProfileString("FIRMWAREVERSION", key, "", list);
        SCOPED_TRACE(entry);
        const size_t first = entry.find(','), last = entry.rfind(',');
        ASSERT_NE(first, last);
        const std::string name = entry.substr(0, first);
        const uint32_t version =
            static_cast<uint32_t>(std::stoul(entry.substr(first + 1, last - first - 1), nullptr, 0));
        const uint32_t listedSum = static_cast<uint32_t>(std::stoul(entry.substr(last + 1), nullptr, 0));
        EXPECT_FALSE(fs::exists(kFirmware + name + ".bin"));
        uint32_t sum = 0;
        ASSERT_EQ(
            C_SumRV::GetFileByteSum((kFirmware + name + ".hdb").c_str(), &sum, 0, C_SumRV::kToEndOfFile), 1);
        EXPECT_EQ(sum, listedSum);
        uint32_t isHdb = 0, isWriterHdb = 0, kind = 0, found = 0;
        common.GetFusewrightHDBDecodeInfo(C_CLString(kFirmware + name + ".hdb"), &isHdb, nullptr,
                                          &isWriterHdb, &kind, &found);
        EXPECT_EQ(isWriterHdb, 1u);
        EXPECT_EQ(kind, 0x108u);
        EXPECT_EQ(found, version);
    }
    const std::string bodies = kDeviceInfo + "SupportBodyList.ini";
    const int names = std::stoi(platform::ProfileString("BODYLIST", "BodyListCount", "0", bodies));
    EXPECT_EQ(names, 6);
    for (int i = 0; i < names; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "BodyName%03x", i);
        const std::string name = platform::ProfileString("BODYLIST", key, "", bodies);
        EXPECT_TRUE(fs::exists(kDeviceInfo + name + ".dev")) << key << "=" << name;
    }
}

}  // namespace

namespace {

// The program INI file names the reference files a download needs, and its part slots carry the
// twenty part names a download writes, each once.
TEST(SampleSet, ProgramIniNamesTheDownloadFiles) {
    const std::string ini = kDeviceInfo + "Fusewright.ini";
    ASSERT_TRUE(fs::exists(ini));
    EXPECT_EQ(platform::ProfileString("OPTION", "TOOL_NAME", "", ini), "Fusewright");
    EXPECT_TRUE(fs::exists(std::string(FW_BIN_DIR) + "/" +
                           platform::ProfileString("FILE", "APP_HEADER_PATH", "", ini) + ".bin"));
    for (const char* key :
         {"STD_FW_PATH", "DFU_FW_PATH", "ISP_BIN_PATH", "BOOT_HEADER_PATH", "BOOL_LOADER_PATH"}) {
        const std::string value = platform::ProfileString("FILE", key, "", ini);
        EXPECT_TRUE(fs::exists(std::string(FW_BIN_DIR) + "/" + value + ".bin")) << key;
    }
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "PART_%02d", i);
        const std::string value = platform::ProfileString("APPPART", key, "", ini);
        if (!value.empty()) {
            names.push_back(value.substr(0, value.find(',')));
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"FIRMWARE",   "DFU_BIN",       "DEV_INFO",
                                         "TARGET_BIN", "PROGRAM_LIMIT", "SERIAL_NUMBER"};
    for (int i = 0; i < 9; ++i)
        expected.push_back("MULTI_BIN_" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        expected.push_back("CONFIG_DATA" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
