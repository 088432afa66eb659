// What a writer does around its restarts: the on-line process leaves its time tags in the register
// space, a reset or the end of the on-line process brings the writer back with the firmware it
// was given, and a lost command answers GOOD without doing anything.
#include <gtest/gtest.h>

#include "emulator/Emulator.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::Direction;
using emulator::Emulator;
using emulator::ScsiOutcome;
using fwtest::Cdb;
using fwtest::MakeCdb;
using Bytes = std::vector<uint8_t>;

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(emu.Plug({.serial = "W1"})); }

    ScsiOutcome Run(const Cdb& cdb, Direction direction = Direction::None, uint8_t* data = nullptr,
                    uint32_t length = 0) {
        return emu.Execute("W1", cdb.data(), direction, data, length, 3);
    }
    void OnlineStep(uint8_t step) {
        Cdb c = MakeCdb(0xF8, 0x33);
        c[6] = step;
        Bytes reply(512);
        ASSERT_EQ(Run(c, Direction::In, reply.data(), 512).kind, ScsiOutcome::Kind::Good);
    }
    // The firmware version in the identification block (u16 at byte 4) and in the state.
    uint16_t Firmware() {
        uint8_t block[512] = {};
        EXPECT_TRUE(emu.ReadMemory("W1", 0x77, 0, block, sizeof block));
        emulator::WriterState state;
        EXPECT_TRUE(emu.GetState("W1", state));
        EXPECT_EQ(state.firmware, base::LoadLe16(block + 4));
        return state.firmware;
    }
    void ComeBack() {
        for (int i = 0; i < 4 && !emu.IsPresent("W1"); ++i) {
            emu.Enumerate();
        }
        ASSERT_TRUE(emu.IsPresent("W1"));
    }

    fwtest::TestFolder root;
    Emulator emu{root.Path()};
};

TEST_F(RestartTest, OnlineProcessLeavesItsTimeTagsBeforeItRestarts) {
    const Bytes tags = fwtest::Pattern(88, 7);
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {}, .timeTags = tags}));
    Bytes before(88);
    ASSERT_TRUE(emu.ReadMemory("W1", 0x03, 0xB1007E00, before.data(), 88));
    EXPECT_EQ(before, Bytes(88, 0));
    OnlineStep(1);
    OnlineStep(2);
    OnlineStep(3);
    EXPECT_FALSE(emu.IsPresent("W1"));
    ComeBack();
    // Read back through the writer's own read command, as the download run does.
    Bytes read(512, 0x5A);
    ASSERT_EQ(Run(MakeCdb(0xFF, 0x28, 0xB1007E00, 0x03, 1), Direction::In, read.data(), 512).kind,
              ScsiOutcome::Kind::Good);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 88), tags);
}

TEST_F(RestartTest, RestartBringsTheGivenFirmware) {
    ASSERT_EQ(Firmware(), 0x0100);
    // A reset without new firmware keeps the version.
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, ScsiOutcome::Kind::Good);
    ComeBack();
    EXPECT_EQ(Firmware(), 0x0100);

    ASSERT_TRUE(emu.SetFirmwareAfterReset("W1", 0x0203));
    EXPECT_EQ(Firmware(), 0x0100) << "the new firmware runs only after the restart";
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, ScsiOutcome::Kind::Good);
    EXPECT_FALSE(emu.IsPresent("W1"));
    ComeBack();
    EXPECT_EQ(Firmware(), 0x0203);
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, ScsiOutcome::Kind::Good);
    ComeBack();
    EXPECT_EQ(Firmware(), 0x0203);

    // The end of the on-line process is a restart too.
    ASSERT_TRUE(emu.SetFirmwareAfterReset("W1", 0x0300));
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {}}));
    OnlineStep(1);
    OnlineStep(2);
    OnlineStep(3);
    ComeBack();
    EXPECT_EQ(Firmware(), 0x0300);
}

TEST_F(RestartTest, LostEraseLeavesTheFlashSoTheNextWriteCannotVerify) {
    const Bytes first = fwtest::Pattern(512, 1), second = fwtest::Pattern(512, 2);
    ASSERT_TRUE(emu.WriteMemory("W1", 0x06, 0x10000, first.data(), 512));
    emulator::FaultRule rule;
    rule.count = 1;
    rule.opcode = 0xFF;
    rule.subCode = 0x20;
    ASSERT_TRUE(emu.SetDropFault("W1", rule));
    EXPECT_EQ(Run(MakeCdb(0xFF, 0x20, 0x10000, 0x06)).kind, ScsiOutcome::Kind::Good);
    EXPECT_EQ(emu.ReadLog("W1").back().note, "dropped");
    Bytes data = second;
    ASSERT_EQ(Run(MakeCdb(0xFF, 0x2A, 0x80, 0x83, 1, 1), Direction::Out, data.data(), 512).kind,
              ScsiOutcome::Kind::Good);
    Bytes flash(512);
    ASSERT_TRUE(emu.ReadMemory("W1", 0x06, 0x10000, flash.data(), 512));
    for (size_t i = 0; i < flash.size(); ++i) {
        ASSERT_EQ(flash[i], first[i] & second[i]) << i;
    }
    // The fault is used up: the next erase works.
    EXPECT_EQ(Run(MakeCdb(0xFF, 0x20, 0x10000, 0x06)).kind, ScsiOutcome::Kind::Good);
    ASSERT_TRUE(emu.ReadMemory("W1", 0x06, 0x10000, flash.data(), 512));
    EXPECT_EQ(flash, Bytes(512, 0xFF));
}

}  // namespace
