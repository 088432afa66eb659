// The build's sample-data tool refuses a body that contradicts itself: one whose operation mode
// asks for an action its switches turn off. Its sample HDB names the body as Load File compares it,
// or is not made.
#include <gtest/gtest.h>

#include <string>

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
