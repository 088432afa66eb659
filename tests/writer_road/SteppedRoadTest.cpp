// The stepped operations end to end against the emulated writer: what the writer announces, the
// pauses the command layer takes (recorded, never slept), the progress it reports and the result.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/writer_road/EmulatedWriterTest.h"
#include "device/ProgressCallback.h"
#include "device/USBWriter.h"
#include "emulator/Emulator.h"
#include "platform/Module.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"

namespace fs = std::filesystem;
using writer_road::Bytes;

namespace {

constexpr char kSerial[] = "QV20261215B2";

// Keeps each position together with the latest text, so a position that arrives without a new text
// is stored under the previous one.
struct RecordingProgress : I_ProgressCallback {
    std::vector<std::pair<std::string, int>> reports;  // text and the position that followed it
    std::string lastText;
    int32_t SetProgressPos(int32_t percent) override {
        reports.emplace_back(lastText, percent);
        return 0;
    }
    void ReportError(tagProgressErrorInfo*) override {}
    void SetProgressText(const char* text) override { lastText = text; }
};

class SteppedRoadTest : public writer_road::EmulatedWriterTest {
protected:
    SteppedRoadTest() : EmulatedWriterTest(kSerial) {}

    // The temporary stream closes at the end of its statement, so the file is complete before the
    // variable points at it. The deadline of 60 seconds is what the never-done case below runs
    // into.
    void SetUp() override {
        EmulatedWriterTest::SetUp();
        std::ofstream(root_ + "/settings.ini") << "[Settings]\r\nOnlineProcessDeadlineSeconds=60\r\n";
        setenv("FUSEWRIGHT_SETTINGS_FILE", (root_ + "/settings.ini").c_str(), 1);
    }
    // The variable belongs to the whole process, so leaving it set would point later tests at this
    // test's folder.
    void TearDown() override {
        unsetenv("FUSEWRIGHT_SETTINGS_FILE");
        EmulatedWriterTest::TearDown();
    }
};

// Builds the sixteen-byte block the stepped commands share: the sub-command in byte 1, the step in
// byte 6 and 'Q', 'V' at the end. The tests use step 1 to start, 2 to poll and 3 to finish.
Bytes Step(uint8_t sub, uint8_t step) {
    return {0xF8, sub, 0, 0, 0, 0, step, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'};
}

TEST_F(SteppedRoadTest, OnlineProcessReportsEachStatusAndTheWriterRestarts) {
    emulator::OnlineScript script;
    script.polls = 5;
    script.pollMs = 1500;
    script.pause = 100;
    script.firstPause = 300;
    // The repeated 2 moves the position by one, from 20 to 21, while each new status moves on to
    // the next share. Status 4 is the third distinct one and so lands on 40: the order of arrival
    // decides, not the number.
    script.statuses = {1, 2, 2, 4, 5};
    script.result = 255;
    script.absent = 1;
    ASSERT_TRUE(emulator_->SetOnlineScript(kSerial, script));

    RecordingProgress progress;
    EXPECT_EQ(writer_->USB_Fusewright_DFUOnlineProcess(kSerial, 4, 3, 20, 250, &progress), 0);
    // Four actions give each status a share of 20; the done poll shows "DONE".
    const std::vector<std::pair<std::string, int>> expected = {
        {"Check ID ...", 0}, {"Erase ...", 20}, {"Erase ...", 21},   {"Program ...", 40},
        {"Verify ...", 60},  {"DONE", 80},      {"Success !!", 100},
    };
    EXPECT_EQ(progress.reports, expected);
    // Seven pauses fit the seven gaps between the eight commands checked below; the first has its
    // own length of 300 and the other six take 100.
    EXPECT_EQ(sleeper_.Waits(), (std::vector<uint32_t>{300, 100, 100, 100, 100, 100, 100}));

    std::vector<Bytes> blocks = {Step(0x33, 1)};
    // Five polls bring the scripted statuses and the sixth brings the done answer.
    for (int i = 0; i < 6; ++i)
        blocks.push_back(Step(0x33, 2));
    blocks.push_back(Step(0x33, 3));
    EXPECT_EQ(Commands(), blocks);

    // With absent set to 1 the writer misses one enumeration. Each count call enumerates, so an
    // extra call before these two would use up the absence.
    EXPECT_EQ(writer_->GetFusewrightDeviceCount(), 0);  // restarting
    EXPECT_EQ(writer_->GetFusewrightDeviceCount(), 1);
}

// The cases share one emulator, so each sets both the script and the fault again; an empty fault
// replaces the one left by the case before. A result of 255 stands for success, as in the test
// above.
TEST_F(SteppedRoadTest, OnlineProcessResults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> statuses;
        uint16_t polls;
        uint16_t result;
        emulator::StepFault fault;
        uint32_t expected;
    } cases[] = {
        {"program limit", {4}, 3, 9, {}, 0xA0000149},
        {"result outside the table", {30, 200}, 3, 200, {}, 0xAFFFFFFF},
        {"wrong echo on a poll", {1}, 3, 255, {emulator::StepFault::Kind::WrongEcho, 2, -1}, 0xA0000007},
        {"wrong echo on the start", {1}, 3, 255, {emulator::StepFault::Kind::WrongEcho, 1, -1}, 0xA0000007},
        // One announced poll: one poll, then the finish whatever the writer said.
        {"never done, one poll", {}, 1, 255, {emulator::StepFault::Kind::NeverDone, 0, -1}, 0},
        // More polls: the command layer gives up after the deadline.
        {"never done, deadline", {}, 4, 255, {emulator::StepFault::Kind::NeverDone, 0, -1}, 0xA0000007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::OnlineScript script;
        script.polls = c.polls;
        script.pollMs = 1000;
        script.pause = 1000;
        script.statuses = c.statuses;
        script.result = c.result;
        // The writer does not drop out after a run, so the next case finds it at once.
        script.absent = 0;
        ASSERT_TRUE(emulator_->SetOnlineScript(kSerial, script));
        ASSERT_TRUE(emulator_->SetStepFault(kSerial, c.fault));
        RecordingProgress progress;
        // The method returns a signed value; the cast lets codes with the top bit set, such as
        // 0xA0000149, compare equal to the table.
        EXPECT_EQ(
            static_cast<uint32_t>(writer_->USB_Fusewright_DFUOnlineProcess(kSerial, 2, 3, 1, 0, &progress)),
            c.expected);
        for (const auto& report : progress.reports)
            EXPECT_LE(report.second, 100);
    }
    // The deadline case waited for about the configured minute, never for ever.
    EXPECT_GE(sleeper_.TotalMilliseconds(), 60000u);
    // The total covers all six cases, so the upper bound leaves ten seconds above the deadline for
    // the one-second pauses of the short ones.
    EXPECT_LT(sleeper_.TotalMilliseconds(), 70000u);
}

TEST_F(SteppedRoadTest, ChipEraseClearsTheFlash) {
    // Erased flash reads 0xFF, so zeros make any byte the erase missed show up in the comparison.
    const Bytes data(4096, 0x00);
    ASSERT_TRUE(emulator_->WriteMemory(kSerial, 6, 0x10000, data.data(), data.size()));
    emulator::StepTiming timing;
    timing.polls = 10;
    timing.pollMs = 2500;
    // Ten polls are announced but the writer is done at the third, so the command log must show
    // three polls and then the finish, not ten.
    timing.doneAfter = 3;
    ASSERT_TRUE(emulator_->SetStepTiming(kSerial, emulator::TimedOperation::ChipErase, timing));

    EXPECT_EQ(writer_->USB_Fusewright_ChipErase(kSerial, 3, 20, 250), 0);
    EXPECT_EQ(Commands(), (std::vector<Bytes>{Step(0x18, 1), Step(0x18, 2), Step(0x18, 2), Step(0x18, 2),
                                              Step(0x18, 3)}));
    Bytes back(4096);
    ASSERT_TRUE(emulator_->ReadMemory(kSerial, 6, 0x10000, back.data(), back.size()));
    EXPECT_EQ(back, Bytes(4096, 0xFF));

    // The wrong echo now comes at step 3, the finish. Chip erase reports it as plain 1, not with
    // the 0xA0000007 that the online process gives for a wrong echo.
    ASSERT_TRUE(emulator_->SetStepFault(kSerial, {emulator::StepFault::Kind::WrongEcho, 3, -1}));
    EXPECT_EQ(writer_->USB_Fusewright_ChipErase(kSerial, 3, 20, 250), 1);
}

TEST_F(SteppedRoadTest, BootHeaderWriteSendsWholeSectorsAndStepsWithTheSameFields) {
    Bytes header(600);
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(writer_->USB_Fusewright_BootHeaderWrite(kSerial, 0x00123456, header.data(), 600, 3, 20, 250),
              0);
    // The address 0x00123456 travels as 00 12 34 with its low byte zeroed, and 600 bytes round up
    // to two 512-byte sectors, the 00 02 after the step. Only the sub-command and the step differ
    // between the data block and the steps that follow.
    const auto block = [](uint8_t sub, uint8_t step) {
        return Bytes{0xF8, sub, 0x00, 0x12, 0x34, 0x00, step, 0x00, 0x02, 0x00, 0, 0, 0, 0x02, 'Q', 'V'};
    };
    const std::vector<Bytes> commands = Commands();
    // Guards the indexing below. The number of polls between start and finish is left open.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front(), block(0x10, 0));
    EXPECT_EQ(commands[1], block(0x11, 1));
    EXPECT_EQ(commands.back(), block(0x11, 3));
    // Two sectors hold 1024 bytes, so the last 424 are expected as 0xFF, the erased value.
    Bytes padded(1024, 0xFF);
    std::copy(header.begin(), header.end(), padded.begin());
    EXPECT_EQ(emulator_->StoredData(kSerial, emulator::StoredImage::BootHeader), padded);
}

TEST_F(SteppedRoadTest, IdentificationProbeFailsInIspMode) {
    EXPECT_EQ(writer_->USB_Fusewright_VendorCommand(kSerial, 0xF8, 0x15, 0, 0, nullptr, 0, 3, 8, 200), 0);
    ASSERT_TRUE(emulator_->SetMode(kSerial, emulator::kModeIsp, true));
    EXPECT_NE(writer_->USB_Fusewright_VendorCommand(kSerial, 0xF8, 0x15, 0, 0, nullptr, 0, 3, 8, 200), 0);
    // Eight tries leave seven pauses, each 200 longer than the last, with none after the final
    // try. The first probe succeeded at once and added none.
    EXPECT_EQ(sleeper_.Waits(), (std::vector<uint32_t>{200, 400, 600, 800, 1000, 1200, 1400}));
}

}  // namespace
