// The writer agent's OTP operations on an emulated legacy board: for each operation and body the
// trace of setting block, operation state, power steps with their waits, the section's action and
// the state reset, with the fail mask; the board check; what runs without a body.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/OTPSettingFromBody.h"
#include "engine/base/ResultCodes.h"
#include "engine/testing/LegacyBoardTestSupport.h"
#include "engine/writeragent/USBWriterAgent.h"

namespace {

using Steps = std::vector<std::string>;

// Each section holds one OTP program action at an address of its own, so the trace shows which
// section ran.
std::string Sections() {
    // The position sets the address: WriteToSDC gets 0x100, OTPProgram 0x200, up to OTPLotNoCheck
    // at 0xF00. SectionAddress repeats this list, so a name added or moved here must change there
    // too.
    const char* names[] = {"WriteToSDC",   "OTPProgram",         "OTPBlankCheck", "OTPVerify",
                           "OTPUpload",    "QuickOTPBlankCheck", "QuickOTPVerify", "OTPUploadInfo",
                           "OTPProgramInfo", "OTPProgramSecurity", "OTPErase",     "OTPCheckID",
                           "OTPSecurityCheck", "MTPErase",        "OTPLotNoCheck"};
    std::string text;
    int address = 0x100;
    for (const char* name : names) {
        text += std::string("[") + name + "]\nActionCount=1\nAction00=SO," + std::to_string(address) +
                ",0x10,0,1,100\n";
        address += 0x100;
    }
    return text;
}

// Derives the address from the index: OTPErase is at index 10, so 0x100 * 11 gives 0xB00. The loop
// bound is the list's length written by hand, and an unlisted name gives -1.
int SectionAddress(const char* section) {
    const char* names[] = {"WriteToSDC",   "OTPProgram",         "OTPBlankCheck", "OTPVerify",
                           "OTPUpload",    "QuickOTPBlankCheck", "QuickOTPVerify", "OTPUploadInfo",
                           "OTPProgramInfo", "OTPProgramSecurity", "OTPErase",     "OTPCheckID",
                           "OTPSecurityCheck", "MTPErase",        "OTPLotNoCheck"};
    for (int i = 0; i < 15; ++i) {
        if (std::string(names[i]) == section) {
            return 0x100 * (i + 1);
        }
    }
    return -1;
}

// values goes into the device file as text; the other fields are the hand-written reading of that
// text, so both must change together.
struct Body {
    const char* name;
    const char* values;
    bool softwareVDD;
    bool firmwareVDD;
    int read;   // the waits the power steps take, as recorded
    int write;
    bool vpp;
};

// The bodies lead Expected through its branches: no VDD switch, the software one, the firmware
// one. A ReadSleepTime of -1 is expected as a sleep of 0, and ReadOTPVPPOn counts as on with 1 and
// with 2.
const Body kBodies[] = {
    {"sample", "ReadOTPVPPOn=1\nReadSleepTime=7\nWriteSleepTime=11\n", false, false, 7, 11, true},
    {"software VDD", "SoftwareCtrlVDD=1\nReadSleepTime=-1\nWriteSleepTime=13\n", true, false, 0, 13, false},
    {"firmware VDD", "MTPSetVDDInFirmware=1\nReadOTPVPPOn=2\nReadSleepTime=5\nWriteSleepTime=9\n", false, true, 5,
     9, true},
};

// The power sequences of the legacy board, halves before and after the actions.
enum class Power { Program, ProgramShortEnd, Read, ReadNoChipIndex, Check, MTP };

// A command is followed by its wait: for the sample body Program gives FD04, sleep 7, FD05, sleep
// 11.
Steps PowerUp(Power p, const Body& b) {
    const std::string r = "sleep " + std::to_string(b.read);
    const std::string w = "sleep " + std::to_string(b.write);
    switch (p) {
        case Power::Program:
        case Power::ProgramShortEnd:
            return {"FD04", r, "FD05", w};
        case Power::Read:
        case Power::ReadNoChipIndex:
            // Without VPP a read drops FD05 but keeps its wait, so the software VDD body gives
            // FD04, sleep 0, sleep 0. Check drops the wait together with the command.
            return b.vpp ? Steps{"FD04", r, "FD05", r} : Steps{"FD04", r, r};
        case Power::Check:
            return b.vpp ? Steps{"FD04", r, "FD05", w} : Steps{"FD04", r};
        case Power::MTP:
            return {"FD04", r};
    }
    return {};
}

// Program and Check go down in two stages, FD04 with the write wait, then FD06 with the read wait.
// The others, ProgramShortEnd among them, send FD06 alone.
Steps PowerDown(Power p, const Body& b) {
    const std::string r = "sleep " + std::to_string(b.read);
    const std::string w = "sleep " + std::to_string(b.write);
    if (p == Power::Program || p == Power::Check) {
        return {"FD04", w, "FD06", r};
    }
    return {"FD06", r};
}

// The skip flags take effect in Expected only when the body has the matching VDD switch.
struct Operation {
    const char* name;
    const char* section;
    bool setting;  // a setting block is sent (unless the software VDD switch leaves it out)
    int state;     // -1: none at the start
    Power power;
    bool skipSoftware;
    bool skipFirmware;
    bool settingSkippedForSoftware;
    bool failMask;
    // Gives agent methods with different signatures one shape. The result is the agent's code; a
    // failed chip shows in the mask and leaves the result at 0.
    std::function<int32_t(C_USBWriterAgent&, uint32_t mask, uint32_t* fail)> run;
};

const Operation kOperations[] = {
    {"OTPProgramInfoFromFile", "OTPProgramInfo", true, 1, Power::Program, false, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPProgramInfoFromFile(m, nullptr, f, nullptr); }},
    {"OTPEraseInfo", "OTPErase", true, 12, Power::Program, false, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPEraseInfo(m, nullptr, f); }},
    {"OTPEraseInfoFromFile", "OTPErase", true, 12, Power::Program, false, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPEraseInfoFromFile(m, nullptr, f, nullptr); }},
    {"MTPErase", "MTPErase", true, 12, Power::MTP, false, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.MTPErase(m, nullptr, f); }},
    {"OTPProgramSecurityFromFile", "OTPProgramSecurity", true, 15, Power::Program, true, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) {
         return a.OTPProgramSecurityFromFile(m, nullptr, f, nullptr);
     }},
    {"OTPQuickLotNoCheckFromFile", "OTPLotNoCheck", true, -1, Power::Program, true, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) {
         return a.OTPQuickLotNoCheckFromFile(m, nullptr, f, nullptr);
     }},
    {"OTPProgramFromSDC", "OTPProgram", true, 1, Power::ProgramShortEnd, true, true, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPProgramFromSDC(nullptr, m, nullptr, f); }},
    {"OTPCheckID", "OTPCheckID", true, 17, Power::Check, true, true, true, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPCheckID(nullptr, m, nullptr, f); }},
    {"OTPBlankCheck", "OTPBlankCheck", true, 3, Power::Read, false, true, false, false,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t*) { return a.OTPBlankCheck(m, nullptr); }},
    {"OTPSecurityCheck", "OTPSecurityCheck", true, 15, Power::Read, true, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.OTPSecurityCheck(m, nullptr, f); }},
    {"QuickOTPBlankCheck", "QuickOTPBlankCheck", true, 3, Power::Read, true, true, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.QuickOTPBlankCheck(m, nullptr, f); }},
    {"OTPUploadInfo", "OTPUploadInfo", true, 4, Power::ReadNoChipIndex, false, true, false, false,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t*) { return a.OTPUploadInfo(m, nullptr, nullptr); }},
    {"OTPUpload", "OTPUpload", true, 4, Power::ReadNoChipIndex, true, true, false, false,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t*) { return a.OTPUpload(m, nullptr, nullptr); }},
    {"OTPVerifyData", "OTPVerify", true, 2, Power::Read, false, false, false, false,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t*) { return a.OTPVerifyData(m, nullptr, nullptr); }},
    {"QuickOTPVerifyData", "QuickOTPVerify", true, 2, Power::Read, false, false, false, true,
     [](C_USBWriterAgent& a, uint32_t m, uint32_t* f) { return a.QuickOTPVerifyData(m, nullptr, nullptr, f); }},
    {"WriteToSDC", "WriteToSDC", false, -1, Power::Program, false, false, false, false,
     [](C_USBWriterAgent& a, uint32_t, uint32_t*) { return a.WriteToSDC(nullptr, nullptr); }},
};

// Builds the trace in sending order from the table row and the body. OTPBlankCheck on the sample
// body gives FD03, sleep 100, FD0C:3, then FD04, sleep 7, FD05, sleep 7, then the action at 0x300
// with its waits, and last FD06, sleep 7, FD0C:0.
Steps Expected(const Operation& op, const Body& body) {
    const int address = SectionAddress(op.section);
    char action[32];
    std::snprintf(action, sizeof action, "FD37@0x%X", address);
    // The program action: its command, the chunk's wait, the status word and the read's wait.
    const Steps actions = {action, "sleep 100", "FD02", "sleep 100"};
    // WriteToSDC is picked by name and runs its section bare, with no setting block, state command
    // or power step around the actions.
    if (std::string(op.name) == "WriteToSDC") {
        return actions;
    }
    Steps t;
    auto add = [&t](const Steps& part) { t.insert(t.end(), part.begin(), part.end()); };
    if (!(op.settingSkippedForSoftware && body.softwareVDD)) {
        add({"FD03", "sleep 100"});
    }
    if (op.state >= 0) {
        add({"FD0C:" + std::to_string(op.state)});
    }
    const bool skipped = (op.skipSoftware && body.softwareVDD) || (op.skipFirmware && body.firmwareVDD);
    const bool mtp = op.power == Power::MTP;
    // MTPErase on the firmware VDD body loses just the first half: skipped is false for it, so
    // FD06 and its wait still follow the actions.
    if (!skipped && !(mtp && body.firmwareVDD)) {
        add(PowerUp(op.power, body));
    }
    add(actions);
    if (!skipped) {
        add(PowerDown(op.power, body));
    }
    // The state goes back to 0 even when none was set at the start, as for
    // OTPQuickLotNoCheckFromFile, or when the power steps were skipped.
    add({"FD0C:0"});
    return t;
}

// The agent gets a raw pointer to the writer information, so info_ is declared before agent_ and
// is destroyed after it.
class AgentOTP : public gangtest::LegacyBoard {
protected:
    void Load(const Body& body) {
        gangtest::fs::create_directories(folder_ / "info");
        enginetest::WriteFile(folder_ / "info" + "/WriterInfo.cfg",
                              "[SupportBoard]\nBoardNum=1\nBoard00=B\n[B]\nVersion=QV\nSupportClockFreqNum=1\n"
                              "SupportClockFreq00=24000000,0x18,24 MHz\n");
        enginetest::WriteFile(folder_ / "info" + "/A.dev",
                              // The body's own values come first: the first of two equal keys holds.
                              std::string("[DeviceInfo]\n") + body.values +
                                  "DefaultClockFreq=24000000\nWriteEndDelay=3\nVDDStepIndex=4\nVPPStepIndex=5\n"
                                  "ReadVDDStepIndex=9\nReadVPPStepIndex=7\nBoardID=0x0312\n" +
                                  Sections());
        // The assignment frees the object of an earlier Load while the agent still has its
        // address, so no agent call may come before SetWriterInfo.
        info_ = std::make_unique<C_USBWriterInfo>();
        info_->Load((folder_ / "info").c_str());
        agent_.GetWriterStatus().SetWriterInfo(info_.get());
        agent_.GetWriterStatus().SelectBody(0);
        ASSERT_NE(agent_.GetWriterStatus().GetSelectedBody(), nullptr);
    }
    // Belongs before StartTrace, so that the commands of connecting stay out of the trace. A
    // failed ASSERT in this helper, as in Load, returns from the helper but doesn't stop the test.
    void Connect() {
        int32_t type = 0;
        ASSERT_EQ(agent_.ConnectDevice(&type), 0);
        ASSERT_EQ(type, 1);
    }

    std::unique_ptr<C_USBWriterInfo> info_;
    C_USBWriterAgent agent_;
};

TEST_F(AgentOTP, EachOperationRunsItsSectionInsideItsPowerSequence) {
    Connect();
    for (const Body& body : kBodies) {
        Load(body);
        for (const Operation& op : kOperations) {
            // Set afresh for each run; the second argument is what must come back as fail mask
            // 0x02.
            SetChips(0x03, 0x02);
            StartTrace();
            // No run expects this start value, so a mask the agent left unwritten can't pass for
            // 0x02.
            uint32_t fail = 0xEEEE;
            EXPECT_EQ(op.run(agent_, 0x03, &fail), 0) << op.name << " / " << body.name;
            EXPECT_EQ(Trace(), Expected(op, body)) << op.name << " / " << body.name;
            if (op.failMask) {
                EXPECT_EQ(fail, 0x02u) << op.name << " / " << body.name;
            }
        }
        // Serial numbers from a buffer: buffer to OTP, then the status word for the fail mask.
        SetChips(0x03, 0x02);
        StartTrace();
        const uint8_t sn[4] = {1, 2, 3, 4};
        uint32_t fail = 0;
        EXPECT_EQ(agent_.OTPProgramSNFromBuffer(0x03, nullptr, &fail, sn, 4, 0x40), 0) << body.name;
        // No section runs here: FD39 takes the place of the section's FD37, and the power steps
        // stay in for all three bodies.
        Steps expected = {"FD03", "sleep 100", "FD0C:1"};
        const Steps up = PowerUp(Power::Program, body), down = PowerDown(Power::Program, body);
        expected.insert(expected.end(), up.begin(), up.end());
        for (const char* step : {"FD39", "sleep 100", "FD02", "sleep 100"}) {
            expected.push_back(step);
        }
        expected.insert(expected.end(), down.begin(), down.end());
        expected.push_back("FD0C:0");
        EXPECT_EQ(Trace(), expected) << body.name;
        EXPECT_EQ(fail, 0x02u);
    }
}

TEST_F(AgentOTP, SettingBlockFromTheBody) {
    Connect();
    Load(kBodies[0]);
    ASSERT_EQ(agent_.OTPProgramFromSDC(nullptr, 0x0C, nullptr, nullptr), 0);
    enginetest::Bytes block = Setting();
    EXPECT_EQ(base::LoadLe16(block.data() + 0), 0x0C);
    EXPECT_EQ(block[6], 4);  // programming step indexes
    EXPECT_EQ(block[8], 5);
    EXPECT_EQ(base::LoadLe16(block.data() + 12), 0x18);
    EXPECT_EQ(base::LoadLe16(block.data() + 392), 72);  // 3 us at 24 MHz
    EXPECT_EQ(base::LoadLe16(block.data() + 64), 7);
    ASSERT_EQ(agent_.OTPBlankCheck(0x0C, nullptr), 0);
    block = Setting();
    EXPECT_EQ(base::LoadLe16(block.data() + 14), 2);  // the first chip of 0x0C
    EXPECT_EQ(block[6], 9);                           // read step indexes
    EXPECT_EQ(block[8], 7);

    EXPECT_EQ(engine::EndDelayCycles(3, 24000000), 72);
    // 1 us at 1.5 MHz is 1.5 cycles and must come out as 2, so the fraction isn't cut off. A clock
    // of 0 gives 0.
    EXPECT_EQ(engine::EndDelayCycles(1, 1500000), 2);
    EXPECT_EQ(engine::EndDelayCycles(1, 0), 0);

    // No chip 0-7 in the mask: nothing is sent.
    StartTrace();
    // 0x100 is bit 8 alone, above the eight chips. The calls return 6, invalid parameter, before
    // even the setting block goes out.
    EXPECT_EQ(agent_.OTPBlankCheck(0x100, nullptr), 6);
    EXPECT_EQ(agent_.OTPUploadInfo(0x100, nullptr, nullptr), 6);
    EXPECT_EQ(agent_.OTPUpload(0x100, nullptr, nullptr), 6);
    EXPECT_EQ(agent_.OTPVerifyData(0x100, nullptr, nullptr), 6);
    EXPECT_TRUE(Trace().empty());
}

// Load isn't called, so no body is selected and the operations must give up with 258 (0x102)
// before their first command or wait. The sleeper is cleared after connecting so its count covers
// them alone.
TEST_F(AgentOTP, WithoutABodyNothingIsSentOrSlept) {
    Connect();
    StartTrace();
    sleeper_.Clear();
    uint32_t fail = 0;
    for (const Operation& op : kOperations) {
        EXPECT_EQ(op.run(agent_, 0x03, &fail), 258) << op.name;
    }
    const uint8_t sn[1] = {0};
    EXPECT_EQ(agent_.OTPProgramSNFromBuffer(0x03, nullptr, &fail, sn, 1, 0), 258);
    EXPECT_EQ(agent_.OTPSetSetting(0x03, 0, 1, 0, 0), 258);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(sleeper_.Count(), 0u);
}

// In these cases a nonzero high byte in the expected ID decides by itself: 0x0312 accepts 0x0300
// and refuses 0x0412. With a high byte of 0 the low byte counts, so 0x0012 refuses 0x0013. Without
// a body the board must report 0xFF as high byte: 0xFF42 passes, 0x0042 gives 84.
TEST_F(AgentOTP, BoardIdentificationCheck) {
    Connect();
    const struct {
        uint16_t expected;  // 0xFFFF: no body
        uint16_t reported;
        int32_t result;
    } cases[] = {
        {0x0312, 0x0300, 0},  {0x0312, 0x0412, 84}, {0x0012, 0x0012, 0}, {0x0012, 0x0013, 84},
        {0xFFFF, 0xFF42, 0},  {0xFFFF, 0x0042, 84},
    };
    for (const auto& c : cases) {
        if (c.expected == 0xFFFF) {
            agent_.GetWriterStatus().SelectBody(99);
        } else {
            Body body = kBodies[0];
            // This BoardID lands ahead of the one Load writes, and the first of two equal keys
            // holds. It is written in decimal, 0x0312 as 786.
            const std::string values = std::string(body.values) + "BoardID=" + std::to_string(c.expected) + "\n";
            // Points into the local string, so body must not be used after this block.
            body.values = values.c_str();
            Load(body);
        }
        boards_->Change(gangtest::kBoard, [&](emulator::LegacyBoardState& s) { s.boardId = c.reported; });
        EXPECT_EQ(agent_.CheckBoardID(), c.result) << std::hex << c.expected << " " << c.reported;
    }
    // Makes one status read, FD 02, fail with sense key 5. An ID that can't be read must give 80,
    // distinct from the 84 of a wrong one.
    boards_->Change(gangtest::kBoard, [](emulator::LegacyBoardState& s) {
        s.senseFault.count = 1;
        s.senseFault.opcode = 0xFD;
        s.senseFault.subCode = 0x02;
        s.senseFault.senseKey = 5;
    });
    EXPECT_EQ(agent_.CheckBoardID(), 80);
}

}  // namespace
