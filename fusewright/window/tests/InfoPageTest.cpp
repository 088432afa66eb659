/*
 * Checks the text summary of a programming set-up and the window page that shows it. The first
 * test takes the input from Plain(), lets each table row change it, and compares the whole text
 * with one joined from fixed strings, so a stray line, tab or line end fails the row. The second
 * test binds a real page to an agent and goes both ways: agent setters followed by UpdateInfo must
 * show in the boxes, and clicks on the boxes must show in the agent's getters. The order of its
 * steps matters, because UpdateInfo returns 0 until the agent has a body and later checks build on
 * earlier clicks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/InfoSummary.h"
#include "fusewright/window/FusewrightInfoDlg.h"

namespace {

using fusewright::InfoSummaryInput;

// A plain set-up: a body, its program file and the fixed lines.
InfoSummaryInput Plain() {
    InfoSummaryInput in;
    in.bodyName = "ZT210";
    in.codeSize = 0x1000;
    // The summary gives the code size and then what is left after this offset: 0x1000 - 0x100 =
    // 0xf00, the second number in kFile.
    in.standAloneCodeOffset = 0x100;
    in.filePath = "/p/a.bin";
    in.fileSize = 0xabc;
    in.checkSum = 0x1f2e3d;
    in.chargeTime = 20;
    // Differs from the body name only in case, and the plain row expects no line for it. A mark
    // such as TSM-1 does get a line.
    in.topSideMark = "zt210";
    return in;
}

const std::string kHead = "Select Body:\t\tZT210\r\n";
// The number formats differ on purpose: code sizes are unpadded lower-case hex, the file size has
// at least four upper-case digits (0xabc reads 0x0ABC) and the checksum eight (0x1f2e3d reads
// 0x001F2E3D).
const std::string kFile =
    "Bin File Size / Size:\t\t0x1000 / 0xf00   (BYTE)\r\n"
    "File Path:\t\t\t/p/a.bin\r\nFile Size:\t\t\t0x0ABC\r\nCheck Sum:\t\t0x001F2E3D\r\n";
const std::string kTail = "Charge Time:\t\t20 (ms)\r\n";

// Builds the parallel vectors of a version list, one entry per name. Both number lists are indexed
// without a check, so they need at least as many entries as names.
tagVersionListInfo Versions(std::vector<std::string> names, std::vector<uint32_t> listed,
                            std::vector<uint32_t> found) {
    tagVersionListInfo list;
    list.dwCount = static_cast<uint32_t>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        list.FileName.push_back(C_CLString(names[i].c_str()));
        list.HDBVersion.push_back(listed[i]);
        list.CheckSum.push_back(0);
        list.FoundVersion.push_back(found[i]);
    }
    return list;
}

TEST(InfoSummary, LinesFollowTheSetUp) {
    struct Case {
        const char* what;
        std::function<void(InfoSummaryInput&)> change;
        std::string middle;  // between the body line and the file lines
        std::string extra;   // between the file lines and the charge time
        // Text behind the charge time; the default lets rows without such lines leave it out.
        std::string after = "";
    };
    const std::vector<Case> cases = {
        {"the plain set-up", [](InfoSummaryInput&) {}, "", ""},
        {"standard firmware names found in the version list",
         [](InfoSummaryInput& in) {
             // Equal listed and found versions print one number (0x103), while 7 against 8 adds
             // the found one as a failure. The unrelated name X gives no line.
             in.versionList = Versions({"X", "WTR_STD_MAIN", "WTR_STD_SUB"}, {1, 0x103, 7}, {1, 0x103, 8});
         },
         "Main Firmware Version:\t00000103\r\nSub Firmware Version:\t00000007 (Fail: 00000008)\r\n", ""},
        {"the body's firmware name in debug mode; names compare with case",
         [](InfoSummaryInput& in) {
             in.mainFirmware = "FW_A";
             in.subFirmware = "fw_b";
             in.debugMode = true;
             // FW_A is listed twice and the first entry counts, so the line shows a0 against a1
             // and not 3. The sub name fw_b does not match FW_B, so it gives no line.
             in.versionList = Versions({"FW_A", "FW_B", "FW_A"}, {0xa0, 2, 3}, {0xa1, 2, 3});
         },
         "Main Firmware:\t\tFW_A, 000000a0 (Fail: 000000a1)\r\n", ""},
        {"two reserved areas",
         [](InfoSummaryInput& in) {
             // Each area is a start and a length, printed with its last address: 0x0100 + 32 - 1 =
             // 0x011F. The line belongs inside the file block, so the loop below inserts it and
             // the row's own texts stay empty.
             in.reserved = {{0x0000, 16}, {0x0100, 32}};
         },
         "", "", ""},
        {"MTP file, AD trim on, serial numbers sequential, program limit on",
         [](InfoSummaryInput& in) {
             in.mtpFilePath = "/p/m.bin";
             in.adTrimSupported = in.adTrimAction = true;
             in.adValue = "5A";
             in.serialSupported = in.serialAction = true;
             in.serialLength = 4;
             in.serialType = 1;
             in.serialStartAddress = 0x1fc;
             in.programLimitSupported = in.programLimitAction = true;
             in.programLimit = 300;
             in.uniqueIDPresent = true;  // hidden while serial numbers are on
         },
         "",
         "MTP File Path:\t\t/p/m.bin\r\nAD Trim:\t\t\tEnable, 0x5A\r\nSerial Number:\t\tEnable\r\n"
         "\t\t\tLength:\t\t4\r\n\t\t\tSerial Type:\tSequential\r\n\t\t\tStart Address:\t0x1fc\r\n"
         "Program Limit:\t\tEnable, 300\r\n"},
        {"supported features turned off, unique ID, OTP LED, low VDD",
         [](InfoSummaryInput& in) {
             // Support without the matching action still gives a line, reading Disable; the plain
             // row, with neither, has none.
             in.adTrimSupported = in.serialSupported = in.programLimitSupported = true;
             in.uniqueIDPresent = true;
             in.uniqueID = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56};
             in.oscTrimSupported = true;
             in.otpLedAction = true;
             in.otpLedNumber = 0x1a;
             in.lowVddSupported = true;
         },
         "",
         "AD Trim:\t\t\tDisable\r\nSerial Number:\t\tDisable\r\nProgram Limit:\t\tDisable\r\n"
         "Unique ID:\t\t0xFFFFFFFFFF123456\r\nOSC Trim:\t\tDisable\r\nOTP LED Number:\t\tEnable, 0x1a\r\n"
         "Low VDD Verify:\t\tDisable\r\n"},
        {"OSC trim and low VDD on; an OTP LED number 0 gives no line",
         [](InfoSummaryInput& in) {
             in.oscTrimSupported = in.oscTrimAction = true;
             in.otpLedAction = true;
             in.lowVddSupported = in.lowVddVerify = true;
         },
         "", "OSC Trim:\t\tEnable\r\nLow VDD Verify:\t\tEnable\r\n"},
        {"a top-side mark of its own and the writer IDs",
         [](InfoSummaryInput& in) {
             in.topSideMark = "TSM-1";
             in.deviceWriterID = "D1";
             in.newWriterID = "N1";
         },
         "", "", "Top Side Mark:\t\tTSM-1\r\nDevice Writer ID:\t\tD1\r\nNew Writer ID:\t\tN1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InfoSummaryInput in = Plain();
        c.change(in);
        // A copy for this row, since the reserved line may be inserted into it and kFile is shared
        // by all rows.
        std::string file = kFile;
        if (!in.reserved.empty()) {
            file.insert(file.find("File Path"), "Revered Address:\t\t0x0000 ~ 0x000F, 0x0100 ~ 0x011F, \r\n");
        }
        EXPECT_EQ(fusewright::BuildInfoSummary(in), kHead + c.middle + file + c.extra + kTail + c.after);
    }
}

TEST(InfoPage, BoxesFollowTheAgentAndWriteIntoIt) {
    C_FusewrightAgent agent;
    CFusewrightInfoDlg page(&agent, nullptr, nullptr);
    EXPECT_EQ(CFusewrightInfoDlg::Instance(), &page);
    EXPECT_EQ(page.UpdateInfo(1), 0) << "no body yet";
    EXPECT_EQ(page.SummaryText(), "");

    C_WriterDaughterBoardInfo body;
    agent.SetBodyInfo(&body, 0, 0);
    agent.SetBodyName(C_CLString("ZT210"));
    agent.SetEraseEnable(1);
    agent.SetEraseAction(1);
    agent.SetVerifyEnable(1);
    agent.SetSecureAction(1);
    ASSERT_EQ(page.UpdateInfo(1), 1);
    EXPECT_EQ(page.ShownBody(), &body);
    // rfind with position 0 can match only at the start, so this is a prefix test. The summary
    // keeps its \r\n line ends, while the text box gives plain \n.
    EXPECT_EQ(page.SummaryText().rfind("Select Body:\t\tZT210\r\n", 0), 0u);
    EXPECT_EQ(page.findChild<QPlainTextEdit*>("id1101")->toPlainText().toStdString().rfind(
                  "Select Body:\t\tZT210\n", 0),
              0u);

    struct Box {
        int id;
        bool enabled, checked;
    };
    // Finds each box by its object name, "id" and the number. The ASSERT leaves only this lambda,
    // so a missing box ends the current list but not the test.
    const auto expectBoxes = [&](const std::vector<Box>& boxes) {
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.id);
            auto* check = page.findChild<QCheckBox*>(QStringLiteral("id%1").arg(b.id));
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->isEnabled(), b.enabled);
            EXPECT_EQ(check->isChecked(), b.checked);
        }
    };
    // Enabled and checked are separate: id1006 may be used but is off, and id1111 is on though
    // locked, because the secure action was set without enabling it.
    expectBoxes({{1035, true, true},
                 {1108, false, false},
                 {1005, false, false},
                 {1006, true, false},
                 {1111, false, true},
                 {1114, false, false}});

    // A click toggles the box and reaches the agent at once, with no UpdateInfo between: verify
    // goes from 0 to 1, erase from 1 to 0.
    page.findChild<QCheckBox*>("id1006")->click();
    EXPECT_EQ(agent.GetVerifyAction(), 1);
    page.findChild<QCheckBox*>("id1035")->click();
    EXPECT_EQ(agent.GetEraseAction(), 0);

    // Takes away the use of the boxes but not their state: after the update all three are locked,
    // and the checks still show the two clicks above.
    agent.SetDisableAllControlsStatus(1);
    page.UpdateInfo(1);
    expectBoxes({{1035, false, false}, {1006, false, true}, {1111, false, true}});

    page.ClearInfo(1);
    EXPECT_EQ(page.SummaryText(), "");
    EXPECT_EQ(page.ShownBody(), nullptr);
}

}  // namespace
