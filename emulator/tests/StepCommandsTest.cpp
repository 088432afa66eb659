// The 0xF8 family through Execute: the stepped operations with their replies byte for byte, the
// on-line script, the step faults, the identification probe and the modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "emulator/Emulator.h"
#include "emulator/StateFile.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::Direction;
using emulator::Emulator;
using emulator::ScsiOutcome;
using emulator::StepFault;
using emulator::StoredImage;
using fwtest::Cdb;
using fwtest::MakeCdb;
using fwtest::Pattern;
using Bytes = std::vector<uint8_t>;
using Kind = ScsiOutcome::Kind;

// Sub-codes that go into byte 1 of a 0xF8 block: the steps of the chip erase and those of the
// on-line process.
constexpr uint8_t kErase = 0x18, kOnline = 0x33;
// The memory space that ReadMemory and WriteMemory take for the flash.
constexpr uint8_t kFlash = 0x06;

// A step block: opcode 0xF8, the sub-code, the step number in byte 6, the tag.
Cdb StepCdb(uint8_t subCode, uint8_t step) {
    // The step number is put in after MakeCdb, so a caller can reuse one block and change only
    // byte 6 from step to step.
    Cdb c = MakeCdb(0xF8, subCode);
    c[6] = step;
    return c;
}

// A reply as the writer should send it, padded with zeros to a whole sector.
Bytes Sector(Bytes head) {
    // The zero padding is part of the expectation: Step presets its buffer to 0x5A, so a tail that
    // the writer left untouched fails the comparison.
    head.resize(512, 0);
    return head;
}

// A failed ASSERT here leaves only this helper, not the calling test. A wrong kind therefore skips
// the sense comparisons, and the test goes on with its next statement.
void ExpectCheck(const ScsiOutcome& o, uint8_t key, uint8_t asc, uint8_t ascq) {
    ASSERT_EQ(o.kind, Kind::CheckCondition);
    EXPECT_EQ(o.senseKey, key);
    EXPECT_EQ(o.asc, asc);
    EXPECT_EQ(o.ascq, ascq);
}

// Gives each test its own folder with one plugged writer, W1. Step is for blocks that must answer
// GOOD with a full sector, while Run hands back the outcome for refusals, other buffer sizes and
// data sent out.
class StepCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a writer
        // that was not plugged.
        ASSERT_FALSE(root.Path().empty());
        ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    }

    // Runs a step block with a one-sector reply buffer preset to 0x5A; the buffer as it came back.
    Bytes Step(const Cdb& cdb, ScsiOutcome* outcome = nullptr) {
        // 0x5A is neither the zero of the padding nor a value the expected replies use, so bytes
        // that the writer did not write stand out.
        Bytes reply(512, 0x5A);
        const ScsiOutcome o = emu.Execute("W1", cdb.data(), Direction::In, reply.data(), 512, 3);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. On
        // a failure the last log line shows which command was refused, and the reply is still
        // returned.
        EXPECT_EQ(o.kind, Kind::Good) << emu.ReadLog("W1").back().line;
        EXPECT_EQ(o.transferred, 512u);
        if (outcome) {
            *outcome = o;
        }
        return reply;
    }
    Bytes Step(uint8_t subCode, uint8_t step) { return Step(StepCdb(subCode, step)); }
    ScsiOutcome Run(const Cdb& cdb, Direction direction, uint8_t* data, uint32_t length) {
        return emu.Execute("W1", cdb.data(), direction, data, length, 3);
    }
    Bytes Flash(uint32_t address, uint32_t length) {
        // If the read fails, the test is marked as failed and goes on with whatever the buffer
        // holds.
        Bytes data(length);
        EXPECT_TRUE(emu.ReadMemory("W1", kFlash, address, data.data(), length));
        return data;
    }
    emulator::WriterState State() {
        emulator::WriterState state;
        EXPECT_TRUE(emu.GetState("W1", state));
        return state;
    }
    // Not a pure query: each call is one enumeration, and it uses up one of those for which a
    // restarting writer stays away. An extra call in a test shifts the moment the writer comes
    // back.
    std::vector<std::string> Present() {
        std::vector<std::string> serials;
        for (const auto& w : emu.Enumerate()) {
            serials.push_back(w.serial);
        }
        return serials;
    }

    // The folder must be declared before the emulator: emu is built from root.Path(), and members
    // are destroyed in reverse order, so the emulator goes before its folder.
    fwtest::TestFolder root;
    Emulator emu{root.Path()};
};

TEST_F(StepCommandsTest, ChipEraseAnnouncesItsTimingAndErasesTheFlashWhenItReportsDone) {
    // The first and the last 4 KiB of the flash: 0x1FFF000 + 0x1000 = 0x2000000, the flash's end.
    // An erase that covers only one part of it fails at one of the two places.
    const Bytes low = Pattern(4096, 1), high = Pattern(4096, 2);
    ASSERT_TRUE(emu.WriteMemory("W1", kFlash, 0, low.data(), 4096));
    ASSERT_TRUE(emu.WriteMemory("W1", kFlash, 0x1FFF000, high.data(), 4096));

    // 10 polls of 1000 ms, done on the third poll.
    EXPECT_EQ(Step(kErase, 1), Sector({0x0A, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00}));
    // A poll's reply carries the progress in bytes 4 and 5, zeros while the writer is at work and
    // 0xE0 0xE0 once it is done, and repeats the step number in byte 6.
    EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(Flash(0, 4096), low) << "nothing is erased before the writer reports done";
    EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));
    EXPECT_EQ(Flash(0, 4096), Bytes(4096, 0xFF));
    EXPECT_EQ(Flash(0x1FFF000, 4096), Bytes(4096, 0xFF));
    // Done stays done, and what is written after the erase stays.
    ASSERT_TRUE(emu.WriteMemory("W1", kFlash, 0, low.data(), 4096));
    EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));
    EXPECT_EQ(Flash(0, 4096), low);
    EXPECT_EQ(Step(kErase, 3), Sector({0, 0, 0, 0, 0, 0, 0x03, 0x00}));
    // The finish ends the operation.
    ExpectCheck(Run(StepCdb(kErase, 2), Direction::In, Bytes(512).data(), 512), 5, 0x2C, 0);

    // Set timing; a reply buffer just as long as the reply is enough.
    ASSERT_TRUE(emu.SetStepTiming("W1", emulator::TimedOperation::ChipErase,
                                  {.polls = 0x1234, .pollMs = 2500, .doneAfter = 1}));
    // Eight bytes are the shortest buffer the erase accepts. The numbers are little-endian: 0x1234
    // polls arrive as 34 12, and 2500 ms, which is 0x09C4, as C4 09.
    Bytes reply(8, 0x5A);
    ASSERT_EQ(Run(StepCdb(kErase, 1), Direction::In, reply.data(), 8).transferred, 8u);
    EXPECT_EQ(reply, (Bytes{0x34, 0x12, 0xC4, 0x09, 0x00, 0x00, 0x01, 0x00}));
    // With doneAfter = 1 the first poll already reports done, against the third one above.
    EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));

    const auto log = emu.ReadLog("W1");
    // The log runs from the oldest line to the newest. The WriteMemory calls made before the first
    // step left no line in it, so the start of the erase is its front.
    EXPECT_EQ(log.front().decoded, "STEP erase step=1");
    EXPECT_EQ(log[1].decoded, "STEP erase step=2");
}

TEST_F(StepCommandsTest, StepsOutOfOrderOrMalformedAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        Cdb cdb;
        Direction direction;
        // The length told to Execute; the buffer behind it has 512 bytes in every case, so no case
        // may ask for more.
        uint32_t length;
        // The sense key is 5 (illegal request) throughout. 0x2C (command sequence error) marks a
        // step out of its order, 0x24 (invalid field in the command block) a step number, buffer
        // or direction that does not fit.
        uint8_t asc;
    };
    const Case cases[] = {
        {"erase poll before its start", StepCdb(kErase, 2), Direction::In, 512, 0x2C},
        {"erase finish before its start", StepCdb(kErase, 3), Direction::In, 512, 0x2C},
        {"boot header steps before its data", StepCdb(0x11, 1), Direction::In, 512, 0x2C},
        {"boot loader steps before its data", StepCdb(0x13, 1), Direction::In, 512, 0x2C},
        {"on-line poll before its start", StepCdb(kOnline, 2), Direction::In, 512, 0x2C},
        {"step 0", StepCdb(kErase, 0), Direction::In, 512, 0x24},
        {"step 4", StepCdb(kErase, 4), Direction::In, 512, 0x24},
        {"erase reply buffer of 7 bytes", StepCdb(kErase, 1), Direction::In, 7, 0x24},
        {"on-line reply buffer of 15 bytes", StepCdb(kOnline, 1), Direction::In, 15, 0x24},
        {"no reply buffer", StepCdb(kErase, 1), Direction::None, 0, 0x24},
        {"data out", StepCdb(kErase, 1), Direction::Out, 512, 0x24},
        {"boot header without data", MakeCdb(0xF8, 0x10, 0, 0, 1, 1), Direction::Out, 0, 0x24},
        {"boot header of 0 sectors", MakeCdb(0xF8, 0x10, 0, 0, 0, 0), Direction::Out, 512, 0x24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(512, 0x5A);
        ExpectCheck(Run(c.cdb, c.direction, data.data(), c.length), 5, c.asc, 0);
        // A refusal must not write into the caller's buffer, not even a partial reply.
        EXPECT_EQ(data, Bytes(512, 0x5A));
    }
    // None of them started anything or kept data.
    ExpectCheck(Run(StepCdb(kErase, 2), Direction::In, Bytes(512).data(), 512), 5, 0x2C, 0);
    // Still refused after the two malformed 0x10 blocks of the table, so neither of them counted
    // as the data that the boot header steps wait for.
    ExpectCheck(Run(StepCdb(0x11, 1), Direction::In, Bytes(512).data(), 512), 5, 0x2C, 0);
    EXPECT_TRUE(emu.StoredData("W1", StoredImage::BootHeader).empty());

    // The steps of one operation do not continue another.
    Step(kErase, 1);
    // The erase is under way here, yet a poll of the on-line process finds no start of its own.
    ExpectCheck(Run(StepCdb(kOnline, 2), Direction::In, Bytes(512).data(), 512), 5, 0x2C, 0);
    // Step expects GOOD, so this poll also shows that the refused one did not end the running
    // erase.
    Step(kErase, 2);
}

TEST_F(StepCommandsTest, BootHeaderAndBootLoaderKeepTheirDataAndRunTheirSteps) {
    struct Case {
        const char* name;
        // The data travels under one sub-code and its steps run under the next: 0x10 then 0x11,
        // 0x12 then 0x13.
        uint8_t dataSub, stepSub;
        StoredImage image, other;
    };
    const Case cases[] = {
        {"boot-header", 0x10, 0x11, StoredImage::BootHeader, StoredImage::BootLoader},
        {"boot-loader", 0x12, 0x13, StoredImage::BootLoader, StoredImage::BootHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is checked by index and size at the end of the round, so the lines of the round
        // before must go.
        ASSERT_TRUE(emu.ClearLog("W1"));
        // Empty in the first round, but in the second it is the boot header stored by the first,
        // so the comparison below then guards real data against being overwritten.
        const Bytes before = emu.StoredData("W1", c.other);
        // 600 bytes in a 0xFF-filled buffer of 2 sectors; the address's low byte is 0.
        Bytes data(1024, 0xFF);
        const Bytes image = Pattern(600, c.dataSub);
        std::copy(image.begin(), image.end(), data.begin());
        Cdb block = MakeCdb(0xF8, c.dataSub, 0x00123400, 0, 2, 2);
        const ScsiOutcome stored = Run(block, Direction::Out, data.data(), 1024);
        ASSERT_EQ(stored.kind, Kind::Good);
        EXPECT_EQ(stored.transferred, 1024u);
        // The whole transfer of 2 × 512 = 1024 bytes is kept, the 0xFF fill behind the 600 bytes
        // included.
        EXPECT_EQ(emu.StoredData("W1", c.image), data);
        EXPECT_EQ(emu.StoredData("W1", c.other), before);

        // The steps repeat the data command's block with the step sub-code.
        block[1] = c.stepSub;
        block[6] = 1;
        EXPECT_EQ(Step(block), Sector({0x0A, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00}));
        block[6] = 2;
        EXPECT_EQ(Step(block), Sector({0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
        EXPECT_EQ(Step(block), Sector({0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
        EXPECT_EQ(Step(block), Sector({0, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));
        block[6] = 3;
        EXPECT_EQ(Step(block), Sector({0, 0, 0, 0, 0x00, 0x00, 0x03, 0x00}));
        // A new run needs its data again.
        block[6] = 1;
        ExpectCheck(Run(block, Direction::In, Bytes(512).data(), 512), 5, 0x2C, 0);

        const auto log = emu.ReadLog("W1");
        // One store, five accepted steps (the start, three polls, the finish) and the refused
        // start: a command answered with CHECK is logged too.
        ASSERT_EQ(log.size(), 7u);
        EXPECT_EQ(log[0].decoded,
                  std::string("STORE ") + c.name + " addr=0x00123400 sectors=2 length-sectors=2");
        EXPECT_EQ(log[1].decoded,
                  std::string("STEP ") + c.name + " addr=0x00123400 sectors=2 length-sectors=2 step=1");
    }
    // The kept data is no boot header for the sector offset.
    EXPECT_EQ(State().sectorOffset, 0u);
    EXPECT_TRUE(emu.BootHeader("W1").empty());
}

TEST_F(StepCommandsTest, OnlineProcessPlaysItsScriptAndRestartsAfterTheFinish) {
    // A second writer that stays present shows that the enumerations work while W1 is away: the
    // list is then W2 alone, not empty.
    ASSERT_TRUE(emu.Plug({.serial = "W2"}));
    // Status indexes and a result outside the tables are played as they are.
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.polls = 200,
                                           .pollMs = 3000,
                                           .pause = 50,
                                           .firstPause = 500,
                                           .statuses = {1, 1, 2, 30, 200},
                                           .result = 0x1234,
                                           .absent = 3}));
    // The on-line reply is 16 bytes long where the erase's is 8, and the rest of the sector is
    // zero.
    const auto online = [](Bytes head) {
        head.resize(16, 0);
        return Sector(head);
    };
    // Little-endian pairs: 200 polls are C8 00, 3000 ms are B8 0B (0x0BB8), the pause of 50 is 32
    // 00. The first pause of 500, F4 01 (0x01F4), comes after the step number, in bytes 8 and 9.
    EXPECT_EQ(Step(kOnline, 1),
              online({0xC8, 0x00, 0xB8, 0x0B, 0x32, 0x00, 0x01, 0x00, 0xF4, 0x01, 0x00, 0x00}));
    // Each poll plays one status in byte 0, in the order of the script and with repeated ones
    // repeated, and none of these polls carries the done mark.
    for (uint8_t status : {1, 1, 2, 30, 200}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(Step(kOnline, 2), online({status, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
    }
    // The sixth poll finds the five statuses used up: status 0xFF together with the done mark.
    EXPECT_EQ(Step(kOnline, 2), online({0xFF, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));
    EXPECT_EQ(Step(kOnline, 3), online({0x34, 0x12, 0, 0, 0x00, 0x00, 0x03, 0x00}));
    EXPECT_EQ(emu.ReadLog("W1").back().decoded, "STEP online step=3");

    // The writer restarts: away for the script's three enumerations.
    EXPECT_EQ(Run(StepCdb(kOnline, 1), Direction::In, Bytes(512).data(), 512).kind, Kind::TransportError);
    // The finish counts as a reset, and the state can be read while the writer is away.
    EXPECT_EQ(State().resetCount, 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Present(), std::vector<std::string>{"W2"}) << i;
    }
    EXPECT_EQ(Present(), (std::vector<std::string>{"W1", "W2"}));

    // Without statuses the first poll is done; without an absence the reset absence holds. A
    // finish before the done mark still answers the result.
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {}, .result = 255}));
    ASSERT_TRUE(emu.SetResetAbsence("W1", 1));
    // Fields the script does not name take their defaults: 10 polls of 1000 ms and no pauses.
    EXPECT_EQ(Step(kOnline, 1), online({0x0A, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Step(kOnline, 2), online({0xFF, 0, 0, 0, 0xE0, 0xE0, 0x02, 0x00}));
    EXPECT_EQ(Step(kOnline, 3), online({0xFF, 0x00, 0, 0, 0x00, 0x00, 0x03, 0x00}));
    // One enumeration without W1, then it is back. The second call is needed as well, because the
    // steps below must find the writer present.
    EXPECT_EQ(Present(), std::vector<std::string>{"W2"});
    EXPECT_EQ(Present(), (std::vector<std::string>{"W1", "W2"}));
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {4, 5}, .result = 9}));
    Step(kOnline, 1);
    EXPECT_EQ(Step(kOnline, 2), online({4, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(Step(kOnline, 3), online({9, 0, 0, 0, 0x00, 0x00, 0x03, 0x00}));
    // One reset for each of the three finishes, the early one included.
    EXPECT_EQ(State().resetCount, 3u);
}

TEST_F(StepCommandsTest, WrongEchoAnswersAnotherStepNumberForTheChosenStepOnly) {
    // Each step's wrong echo is another valid step number.
    const uint8_t wrong[] = {0, 2, 3, 1};
    for (uint8_t faulty = 1; faulty <= 3; ++faulty) {
        SCOPED_TRACE(static_cast<int>(faulty));
        ASSERT_TRUE(emu.SetStepFault("W1", {.kind = StepFault::Kind::WrongEcho, .step = faulty}));
        // Another process runs the steps: the fault lives in the writer.
        Emulator other(root.Path());
        for (uint8_t step : {1, 2, 3}) {
            Bytes reply(512);
            ASSERT_EQ(
                other.Execute("W1", StepCdb(kErase, step).data(), Direction::In, reply.data(), 512, 3).kind,
                Kind::Good);
            // Only the echo in byte 6 changes: the step itself is accepted and the operation moves
            // on, as the next step's GOOD shows. Step 1 answers 2, step 2 answers 3 and step 3
            // answers 1.
            EXPECT_EQ(reply[6], step == faulty ? wrong[step] : step) << static_cast<int>(step);
            EXPECT_EQ(reply[7], 0);
        }
    }
    // Limited to one sub-code, the fault leaves the others alone.
    ASSERT_TRUE(emu.SetStepFault("W1", {.kind = StepFault::Kind::WrongEcho, .step = 1, .subCode = kOnline}));
    EXPECT_EQ(Step(kErase, 1)[6], 1);
    // The start is accepted although the erase begun just above was not finished: a start may
    // replace an operation under way.
    EXPECT_EQ(Step(kOnline, 1)[6], 2);
    // A default StepFault takes the fault away.
    ASSERT_TRUE(emu.SetStepFault("W1", {}));
    EXPECT_EQ(Step(kOnline, 1)[6], 1);
}

TEST_F(StepCommandsTest, NeverDoneKeepsThePollsGoingWithoutTheWork) {
    const Bytes data = Pattern(512, 3);
    ASSERT_TRUE(emu.WriteMemory("W1", kFlash, 0, data.data(), 512));
    ASSERT_TRUE(emu.SetStepFault("W1", {.kind = StepFault::Kind::NeverDone}));
    Step(kErase, 1);
    // Twenty polls go well past both the third, where the erase is done by default, and the ten
    // that the start announces.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Step(kErase, 2), Sector({0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00})) << i;
    }
    // The finish is accepted without a done mark and does not do the missing work: the flash still
    // holds its data.
    EXPECT_EQ(Step(kErase, 3), Sector({0, 0, 0, 0, 0x00, 0x00, 0x03, 0x00}));
    EXPECT_EQ(Flash(0, 512), data);

    // The on-line process stays at its last status.
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {2, 30}, .absent = 0}));
    Step(kOnline, 1);
    EXPECT_EQ(Step(kOnline, 2)[0], 2);
    // After 2 and 30 the script is used up, and without the fault the next poll would answer 0xFF
    // with the done mark. With it, the last status repeats.
    for (int i = 0; i < 5; ++i) {
        const Bytes reply = Step(kOnline, 2);
        EXPECT_EQ(reply[0], 30);
        EXPECT_EQ(reply[4], 0);
        EXPECT_EQ(reply[5], 0);
    }
    // Limited to another sub-code, it leaves the erase alone.
    ASSERT_TRUE(emu.SetStepFault("W1", {.kind = StepFault::Kind::NeverDone, .subCode = kOnline}));
    ASSERT_TRUE(emu.SetStepTiming("W1", emulator::TimedOperation::ChipErase, {.doneAfter = 1}));
    Step(kErase, 1);
    EXPECT_EQ(Step(kErase, 2)[4], 0xE0);
    EXPECT_EQ(Flash(0, 512), Bytes(512, 0xFF));
}

TEST_F(StepCommandsTest, ProbeFailsInIspModeAndPowerKeyShowsInTheStatusWord) {
    const Cdb probe = MakeCdb(0xF8, 0x15);
    EXPECT_EQ(Run(probe, Direction::None, nullptr, 0).kind, Kind::Good);
    EXPECT_EQ(emu.ReadLog("W1").back().decoded, "PROBE");
    ASSERT_TRUE(emu.SetMode("W1", emulator::kModeIsp, true));
    // ASC 0x20 is an invalid command operation code: in this mode the writer answers the probe
    // like a command it does not know.
    ExpectCheck(Run(probe, Direction::None, nullptr, 0), 5, 0x20, 0);

    // One sector from the status word, and one that ends with it.
    const auto statusByte = [&](uint32_t address, size_t at) {
        Bytes data(512);
        // Reads with the writer's own read command instead of ReadMemory, so the test sees what a
        // program sees. ISP mode is still on for most of these reads: it refuses the probe, not
        // the read.
        EXPECT_EQ(Run(MakeCdb(0xFF, 0x28, address, 0x03, 1), Direction::In, data.data(), 512).kind,
                  Kind::Good);
        return data[at];
    };
    const uint8_t word[4] = {0x81, 0x00, 0x00, 0x00};
    ASSERT_TRUE(emu.WriteMemory("W1", 0x03, 0xB1007FFC, word, 4));
    EXPECT_EQ(statusByte(0xB1007FFC, 0), 0x81);
    ASSERT_TRUE(emu.SetMode("W1", emulator::kModePowerKey, true));
    // The power key adds bit 1 to the stored word: 0x81 | 0x02 = 0x83. Clearing the mode at the
    // end of the test brings 0x81 back.
    EXPECT_EQ(statusByte(0xB1007FFC, 0), 0x83);
    // The same word reached from another start address: 0xB1007E00 + 0x1FC = 0xB1007FFC, the last
    // four bytes of that sector.
    EXPECT_EQ(statusByte(0xB1007E00, 0x1FC), 0x83);
    EXPECT_EQ(statusByte(0xB1007E00, 0x1FD), 0x00);
    EXPECT_EQ(State().modes, emulator::kModeIsp | emulator::kModePowerKey);

    ASSERT_TRUE(emu.SetMode("W1", emulator::kModeIsp, false));
    EXPECT_EQ(Run(probe, Direction::None, nullptr, 0).kind, Kind::Good);
    // The modes are separate bits, so clearing one leaves the other set.
    EXPECT_EQ(State().modes, emulator::kModePowerKey);
    ASSERT_TRUE(emu.SetMode("W1", emulator::kModePowerKey, false));
    EXPECT_EQ(statusByte(0xB1007FFC, 0), 0x81);
}

TEST(StepStateFile, KeepsEveryStepSettingAndRefusesMalformedOnes) {
    emulator::WriterState s;
    s.serial = "W1";
    // The timings are numbered 1 to 9 and the script goes on from 10, so two fields swapped on
    // their way through the file change the text.
    s.eraseTiming = {.polls = 1, .pollMs = 2, .doneAfter = 3};
    s.bootHeaderTiming = {.polls = 4, .pollMs = 5, .doneAfter = 6};
    s.bootLoaderTiming = {.polls = 7, .pollMs = 8, .doneAfter = 9};
    s.online = {.polls = 10,
                .pollMs = 11,
                .pause = 12,
                .firstPause = 13,
                .statuses = {0, 30, 255},
                .result = 65535,
                .absent = 0};
    s.stepFault = {.kind = StepFault::Kind::WrongEcho, .step = 2, .subCode = 0x33};
    s.stepOperation = 0x13;
    s.stepPolls = 7;
    s.stepDone = true;
    s.bootHeaderPending = true;
    s.bootLoaderPending = true;
    const fwtest::TestFolder dir;
    const std::string path = dir / "state";
    ASSERT_TRUE(emulator::StateFile::Save(path, s));
    emulator::WriterState loaded;
    ASSERT_TRUE(emulator::StateFile::Load(path, loaded));
    // Both states pass through Format, so a setting that Format does not write would not show
    // here. A new one needs its own check on the loaded state, as the statuses and the absence
    // have below.
    EXPECT_EQ(emulator::StateFile::Format(loaded), emulator::StateFile::Format(s));
    EXPECT_EQ(loaded.online.statuses, (Bytes{0, 30, 255}));
    // An absence of 0 is not the same as none: without one the writer's reset absence applies, so
    // the file must keep the two apart.
    ASSERT_TRUE(loaded.online.absent.has_value());
    EXPECT_EQ(*loaded.online.absent, 0u);

    // Empty list items, a status beyond a byte (256), a negative count, an unknown fault word, a
    // flag other than 0 or 1, and 65536, one more than 16 bits hold.
    for (const std::string line :
         {"online-statuses=1,,2", "online-statuses=1,", "online-statuses=256", "online-absent=-1",
          "step-fault=sometimes", "step-done=2", "erase-polls=65536"}) {
        SCOPED_TRACE(line);
        // The stream is a temporary, closed at the end of this statement, so Load reads a complete
        // file. Opening it also empties the file, which leaves the line under test as the only one
        // beside the serial.
        std::ofstream(path) << "serial=W1\n" << line << "\n";
        EXPECT_FALSE(emulator::StateFile::Load(path, loaded));
    }
}

}  // namespace
