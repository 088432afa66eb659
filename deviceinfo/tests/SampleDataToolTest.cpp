// The build's sample-data tool refuses a body that contradicts itself: one whose operation mode
// asks for an action its switches turn off, or whose option tool's conversion of the sample the
// body would refuse, leave out of a download or read the wrong security bit of. Its sample HDB
// names the body as Load File compares it, or is not made.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/hdb/QVHeaderBinFile.h"
#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(SampleDataTool, ABodyWhoseOperationModeItsSwitchesForbidIsRefused) {
    const struct {
        int erase, security, mode;
        bool made;
    } cases[] = {
        {0, 1, 3, false},  // D erases
        {0, 1, 2, true},   // C does not
        {1, 0, 4, false},  // E secures always
        {1, 0, 3, true},   // D secures only where the program asks
        {1, 1, 5, false},  // F trims the oscillator, which the body does not set up
        {0, 0, 10, true},  // no preset at all
    };
    for (const auto& c : cases) {
        fwtest::TestFolder folder("sample-data-tool");
        const std::string body = folder / "TESTBODY.dev";
        fwtest::WriteFile(
            body, "[DeviceInfo]\nDeviceName=TESTBODY\nMemorySize=4\nSupportErase=" + std::to_string(c.erase) +
                      "\nSecurityEnable=" + std::to_string(c.security) +
                      "\n[FusewrightInfo]\nScribeIIOperationMode=" + std::to_string(c.mode) + "\n");
        const fwtest::ProcessResult run = fwtest::RunProgram(
            {FW_MAKE_SAMPLE_DATA, "sample-program", body, folder / "out.bin"}, folder.Path());
        const std::string what = "erase " + std::to_string(c.erase) + " security " +
                                 std::to_string(c.security) + " mode " + std::to_string(c.mode) + ": " +
                                 run.err;
        EXPECT_EQ(run.exitCode, c.made ? 0 : 1) << what;
        EXPECT_EQ(fwtest::ReadBytes(folder / "out.bin").empty(), !c.made) << what;
        if (!c.made) {
            EXPECT_NE(run.err.find("operation mode"), std::string::npos) << what;
        }
    }
}

// The sample of a body an option tool serves is what the tool converts, and the conversion must
// load, reach the writer and ask for the fuse where the tool's security option says so.
TEST(SampleDataTool, ABodyThatRefusesOrMissesWhatItsOptionToolWritesIsRefused) {
    const std::string zt300 =
        "[DeviceInfo]\nDeviceName=ZT300A\nMemorySize=256\nSecurityEnable=1\nNeedCheckBinTag=2\n"
        "[SecurityInfo]\nSecurityAddress=0x3F7\nSecurityBitPos=%BIT%\n[CodeInfo]\n%CODE%\n"
        "[FusewrightInfo]\nScribeIIOperationMode=10\n";
    const std::string zt400 =
        "[DeviceInfo]\nDeviceName=ZT400A\nMemorySize=64\nSecurityEnable=1\nSupportBitReverse=1\n"
        "[SecurityInfo]\nSecurityAddress=0x3FEB\nSecurityBitPos=%BIT%\n[CodeInfo]\n%CODE%\n"
        "[FusewrightInfo]\nScribeIIOperationMode=10\n"
        "[BinaryFileCheckPattern]\nCheckPatternCount=2\nPattern00=0x3FE0,%TAG0%\nPattern01=0x3FE1,%TAG1%\n";
    const struct {
        const char* what;
        const std::string* body;
        const char* tool;
        std::vector<std::pair<std::string, std::string>> values;
        const char* refusal;  // nullptr: made
    } cases[] = {
        {"ZT300A as shipped",
         &zt300,
         "ZT300A",
         {{"%BIT%", "7"}, {"%CODE%", "ReservedCount=1\nReserved00=0x3F8,8"}},
         nullptr},
        {"a reserved area over the block's last bytes",
         &zt300,
         "ZT300A",
         {{"%BIT%", "7"}, {"%CODE%", "ReservedCount=1\nReserved00=0x3F4,4"}},
         "reserved area at 0x3F4"},
        {"a reserved area over the stored body name",
         &zt300,
         "ZT300A",
         {{"%BIT%", "7"}, {"%CODE%", "ReservedCount=1\nReserved00=0x3FFE0,0x10,0x00"}},
         "reserved area at 0x3FFE0"},
        {"the whole security byte, which the tool's bit never empties",
         &zt300,
         "ZT300A",
         {{"%BIT%", "8"}, {"%CODE%", ""}},
         "\"Enable\" is not the security fuse"},
        {"a stand-alone offset past the block",
         &zt300,
         "ZT300A",
         {{"%BIT%", "7"}, {"%CODE%", "StandAloneCodeOffset=0x400"}},
         "before the stand-alone offset"},
        {"ZT400A as shipped",
         &zt400,
         "ZT400A",
         {{"%BIT%", "0"}, {"%CODE%", "StandAloneCodeOffset=0x100"}, {"%TAG0%", "0x59"}, {"%TAG1%", "0xE1"}},
         nullptr},
        {"the tag unreversed",
         &zt400,
         "ZT400A",
         {{"%BIT%", "0"}, {"%CODE%", ""}, {"%TAG0%", "0x9A"}, {"%TAG1%", "0x87"}},
         "conversion: it does not hold the check pattern at 0x3FE0"},
        {"the security bit unreversed",
         &zt400,
         "ZT400A",
         {{"%BIT%", "7"}, {"%CODE%", ""}, {"%TAG0%", "0x59"}, {"%TAG1%", "0xE1"}},
         "\"Enable\" is not the security fuse"},
        {"the whole image left out of a download",
         &zt400,
         "ZT400A",
         {{"%BIT%", "0"}, {"%CODE%", "StandAloneCodeOffset=0x8000"}, {"%TAG0%", "0x59"}, {"%TAG1%", "0xE1"}},
         "not longer than the stand-alone offset"},
        {"no tool of that body", &zt300, "ZT300X", {{"%BIT%", "7"}, {"%CODE%", ""}}, "no option tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = *c.body;
        for (const auto& [key, value] : c.values) {
            text.replace(text.find(key), key.size(), value);
        }
        fwtest::TestFolder folder("sample-data-tool");
        const std::string body = folder / "TESTBODY.dev";
        fwtest::WriteFile(body, text);
        const fwtest::ProcessResult run = fwtest::RunProgram(
            {FW_MAKE_SAMPLE_DATA, "sample-program", body, folder / "out.bin", c.tool}, folder.Path());
        EXPECT_EQ(run.exitCode, c.refusal == nullptr ? 0 : 1) << run.err;
        EXPECT_EQ(fwtest::ReadBytes(folder / "out.bin").empty(), c.refusal != nullptr) << run.err;
        if (c.refusal != nullptr) {
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        }
    }
}

// The header's body field holds 16 characters: a longer name would be cut to one that Load File
// never finds equal to the selected body's.
TEST(SampleDataTool, ASampleHdbHoldsTheProgramForTheBodysWholeName) {
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"ZT9/ZT9B", true},
        {"SIXTEEN-LETTERS1", true},
        {"SEVENTEEN-LETTER2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::TestFolder folder("sample-data-tool");
        const std::string body = folder / "TESTBODY.dev", program = folder / "program.bin",
                          out = folder / "out.hdb";
        fwtest::WriteFile(body, std::string("[DeviceInfo]\nDeviceName=") + c.name + "\nMemorySize=4\n");
        fwtest::WriteFile(program, std::string("program\0\xFF", 9));
        const fwtest::ProcessResult run =
            fwtest::RunProgram({FW_MAKE_SAMPLE_DATA, "sample-hdb", body, program, out}, folder.Path());
        ASSERT_EQ(run.exitCode, c.made ? 0 : 1) << run.err;
        if (!c.made) {
            EXPECT_NE(run.err.find("body field"), std::string::npos) << run.err;
            EXPECT_TRUE(fwtest::ReadBytes(out).empty());
            continue;
        }
        C_QVHeaderBinFile hdb;
        const std::string image = folder / "image.bin";
        hdb.SetBinFilePath(image.c_str());
        ASSERT_EQ(hdb.Load(out.c_str(), 1), 1);
        EXPECT_EQ(hdb.GetHeader().GetHDBType(), C_QVBinaryHeader::kTypePlain);
        EXPECT_EQ(std::string(hdb.GetHeader().GetBodyName()), c.name);
        EXPECT_EQ(fwtest::ReadBytes(image), fwtest::ReadBytes(program));
    }
}

}  // namespace
