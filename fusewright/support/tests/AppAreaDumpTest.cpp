// The readable text of a saved application area: a fixture built from the layouts of the header,
// the device parameter record and the download information record, checked against a golden text,
// and the files that must be refused before anything in them is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/process/DeviceInformation.h"
#include "fusewright/support/AppAreaDump.h"
#include "fusewright/testing/AppAreaFixture.h"
#include "platform/base/ByteOrder.h"

namespace {

using fusewright::AppAreaDumpStatus;
using fusewright::DescribeAppArea;
using fwtests::AppAreaFixture;

// Switches on every optional setting and compares the whole text, so a changed label, order, tab
// or line end fails the test.
TEST(AppAreaDump, EverySettingOfTheDeviceInformationInOrder) {
    AppAreaFixture area;
    // These three bits make Check ID, Program and Verify read TRUE. The next test sets 0x01, 0x08
    // and 0x20 and expects the opposite in all six lines, so each bit is seen both set and clear.
    area.SetActions(0x10 | 0x02 | 0x04);
    // The blanks on both sides must be gone from the Body Name line.
    area.SetWordText(0x1A0, "     ZT100A     ");
    // Lower-case digits in the area come out in upper case after 0x.
    area.SetWordText(0x1C0, "00a1b2c3");
    tagDownloadInfo& info = area.info;
    std::strcpy(info.szVersion.data(), "V1.0.43");
    info.byActionBits = 0x02;
    info.wExtBridgeCheckBusy = 1;
    info.dwExtBridgeTimeout = 5000;
    info.wADTrimValue = 0x8EE;
    // The two bytes are shown as the parts around a point: 0x03 and 0x05 give 3.5.
    info.wADTrimThreshold = 0x0305;
    info.dwOSCTrimFrequency = 8000000;
    // The positive and negative values count tenths: 15 is shown as 1.5 and 5 as 0.5.
    info.byOSCTrimPositive = 15;
    info.byOSCTrimNegative = 5;
    info.byVerifyOptions = 0x03;
    info.wOTPLEDOn = 1;
    info.dwOTPLEDNumber = 7;
    info.dwProgramLimitCount = 100;
    info.dwSerialCount = 20;
    info.bySerialLength = 4;
    info.dwSerialStartAddress = 0x1FF0;
    info.bySerialType = 1;
    info.bySerialActualSize = 3;
    info.wCSVVersion = 0x1001;
    const std::vector<uint8_t> file = area.Bytes();

    const auto dump = DescribeAppArea(file.data(), file.size(), AppAreaFixture::Parts());
    // ASSERT ends the test here on a refused file, as comparing the text would then add nothing.
    ASSERT_EQ(dump.status, AppAreaDumpStatus::Ok);
    EXPECT_EQ(dump.text,
              "Tool Version: V1.0.43\n"
              "Body Name: ZT100A\n"
              "File Checksum: 0x00A1B2C3\n"
              "Actions:\n"
              "\t\tCheck ID: TRUE\n"
              "\t\tErase: FALSE\n"
              "\t\tBlank Check: FALSE\n"
              "\t\tProgram: TRUE\n"
              "\t\tVerify: TRUE\n"
              "\t\tSecure: FALSE\n"
              "\t\tExt. Bridge: TRUE\n"
              "\t\t\t\tCheck Busy: TRUE\n"
              "\t\t\t\tTimeout: 5000\n"
              "\t\tAD Trim: Enable\n"
              "\t\t\t\tTrim Value: 0x8EE\n"
              "\t\t\t\tTrim Threshold: 3.5\n"
              "\t\tOSC Trim: Enable\n"
              "\t\t\t\tTrim Frequency: 8000000\n"
              "\t\t\t\tPositive Value: 1.5\n"
              "\t\t\t\tNegative Value: 0.5\n"
              "\t\tLow VDD Verify: Enable\n"
              "\t\tOTP LED: Enable, 7\n"
              "\t\tProgram Limit: Enable, 100\n"
              "\t\tSerial Number: Enable\n"
              "\t\t\t\tCount: 20\n"
              "\t\t\t\tLength: 4\n"
              "\t\t\t\tAddress:0x1FF0\n"
              "\t\t\t\tType: 1\n"
              "\t\t\t\tActual Size: 3\n"
              "\t\t\t\tCSV Version: 0x1001\n");
}

// The general lines and the seven TRUE or FALSE action lines stay even when nothing is set, while
// the lines of trims, LED, limit and serial number must vanish altogether.
TEST(AppAreaDump, SettingsThatAreOffLeaveTheirLinesOut) {
    AppAreaFixture area;
    area.SetActions(0x01 | 0x08 | 0x20);
    area.info.byOSCTrimPositive = 0;  // a frequency alone is no trim
    area.info.byOSCTrimNegative = 0;
    area.info.dwOSCTrimFrequency = 8000000;
    // A nonzero value is not enough to show the LED line: 1 does in the test above, and 2 must
    // not.
    area.info.wOTPLEDOn = 2;
    const std::vector<uint8_t> file = area.Bytes();
    const auto dump = DescribeAppArea(file.data(), file.size(), AppAreaFixture::Parts());
    ASSERT_EQ(dump.status, AppAreaDumpStatus::Ok);
    // A checksum that was not set leaves the bare 0x without digits, and the version and body name
    // lines stay with nothing after the colon.
    EXPECT_EQ(dump.text,
              "Tool Version: \nBody Name: \nFile Checksum: 0x\nActions:\n"
              "\t\tCheck ID: FALSE\n\t\tErase: TRUE\n\t\tBlank Check: TRUE\n\t\tProgram: FALSE\n"
              "\t\tVerify: FALSE\n\t\tSecure: TRUE\n\t\tExt. Bridge: FALSE\n");
}

// Each case spoils one thing in a fixture that is otherwise accepted, so the status can be traced
// to that one damage. The text must be empty as well, so that no half-read area is shown.
TEST(AppAreaDump, DamagedFilesAreRefusedBeforeTheyAreRead) {
    // The damage is a plain function pointer, so the lambdas in the table cannot capture anything;
    // what they need comes from the file they are given or from constants.
    struct Case {
        const char* what;
        AppAreaDumpStatus status;
        void (*damage)(std::vector<uint8_t>& file);
    };
    // The wrapping case rests on 32-bit arithmetic: 0xFFFFFFFF + 2 comes to 1, which would look
    // like a part near the start of the file. It must be refused like the part that misses just
    // one byte at the end.
    const Case cases[] = {
        {"no tag", AppAreaDumpStatus::NotAnAppArea, [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"shorter than the tag", AppAreaDumpStatus::NotAnAppArea,
         [](std::vector<uint8_t>& f) { f.resize(3); }},
        {"shorter than the header", AppAreaDumpStatus::DamagedLayout,
         [](std::vector<uint8_t>& f) { f.resize(511); }},
        {"more parts than slots", AppAreaDumpStatus::DamagedLayout,
         [](std::vector<uint8_t>& f) { base::StoreLe16(f.data() + engine::kAppHeaderPartCount, 31); }},
        {"a part past the end", AppAreaDumpStatus::DamagedLayout,
         [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
        {"a start sector that wraps in 32 bits", AppAreaDumpStatus::DamagedLayout,
         [](std::vector<uint8_t>& f) { AppAreaFixture::SetPart(f, 0, 0xFFFFFFFF, 2); }},
        {"device information shorter than its records", AppAreaDumpStatus::DamagedLayout,
         [](std::vector<uint8_t>& f) {
             // The slot is still among the parts here, so the answer is DamagedLayout;
             // NoDeviceInfo is kept for the next case, where the part count no longer reaches the
             // slot.
             AppAreaFixture::SetPart(f, AppAreaFixture::kDeviceInfoSlot, 256, 1);
         }},
        {"no device-information slot among the parts", AppAreaDumpStatus::NoDeviceInfo,
         [](std::vector<uint8_t>& f) { base::StoreLe16(f.data() + engine::kAppHeaderPartCount, 1); }},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one damage from reaching the next.
        std::vector<uint8_t> file = AppAreaFixture().Bytes();
        c.damage(file);
        const auto dump = DescribeAppArea(file.data(), file.size(), AppAreaFixture::Parts());
        // EXPECT lets the remaining cases run after a failure, and the case's text tells which one
        // failed.
        EXPECT_EQ(dump.status, c.status) << c.what;
        EXPECT_TRUE(dump.text.empty()) << c.what;
    }
    // With no bytes at all the size has to be tested before the pointer is used.
    EXPECT_EQ(DescribeAppArea(nullptr, 0, AppAreaFixture::Parts()).status, AppAreaDumpStatus::NotAnAppArea);

    // An empty part may start anywhere, even past the end of the file.
    std::vector<uint8_t> file = AppAreaFixture().Bytes();
    // This is the start from the wrapping case, now with size 0 instead of 2, and it must be
    // accepted. A check of the start alone would refuse it.
    AppAreaFixture::SetPart(file, 2, 0xFFFFFFFF, 0);
    EXPECT_EQ(DescribeAppArea(file.data(), file.size(), AppAreaFixture::Parts()).status,
              AppAreaDumpStatus::Ok);
}

}  // namespace
