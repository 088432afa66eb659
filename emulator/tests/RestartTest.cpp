// What a writer does around its restarts: the on-line process leaves its time tags in the register
// space, a reset or the end of the on-line process brings the writer back with the firmware it
// was given or was downloaded, its folder shows its absence, and a lost command answers GOOD
// without doing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/StateFile.h"
#include "emulator/tests/FirmwareDownload.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Files.h"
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

TEST_F(RestartTest, ARestartRunsTheDownloadedFirmwareImage) {
    struct Case {
        const char* what;
        std::string tag;
        std::optional<uint16_t> version;
        uint32_t attribute;
        uint16_t presetAfterReset;
        uint16_t expected;
    };
    const Case cases[] = {
        {"the image's version", "QVFW sample", 0x0123, 15, 0, 0x0123},
        {"a version given for the restart goes first", "QVFW", 0x0123, 15, 0x0203, 0x0203},
        {"an image without the tag carries no version", "XXXX", 0x0123, 15, 0, 0x0100},
        {"no firmware image in the download", "QVFW", 0x0123, 6, 0, 0x0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emu.SetFirmware("W1", 0x0100));
        fwtest::DownloadFirmware(emu, "W1", c.tag, c.version, c.attribute);
        ASSERT_TRUE(emu.SetFirmwareAfterReset("W1", c.presetAfterReset));
        EXPECT_EQ(Firmware(), 0x0100) << "the new firmware runs only after the restart";
        ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, ScsiOutcome::Kind::Good);
        ComeBack();
        EXPECT_EQ(Firmware(), c.expected);
    }
    // The end of the on-line process after a download of the image is a restart too.
    ASSERT_TRUE(emu.SetFirmware("W1", 0x0090));
    fwtest::DownloadFirmware(emu, "W1", "QVFW", 0x0100);
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {}}));
    OnlineStep(1);
    OnlineStep(2);
    OnlineStep(3);
    ComeBack();
    EXPECT_EQ(Firmware(), 0x0100);
}

// A restart whose download names a firmware image outside the flash cannot start it: the reset and
// the end of the on-line process answer CHECK 04/44/00 and the writer stays as it was, present,
// with its firmware and without the restarting mark.
TEST_F(RestartTest, ARestartThatCannotReadItsFirmwareAnswersCheckAndTheWriterStays) {
    ASSERT_TRUE(emu.SetFirmware("W1", 0x0090));
    fwtest::DownloadFirmware(emu, "W1", "QVFW", 0x0100, 15, 0x10000);
    ASSERT_TRUE(emu.SetOnlineScript("W1", {.statuses = {}}));
    OnlineStep(1);
    OnlineStep(2);
    // The state but for the sequence number of the last command.
    const auto stateText = [this] {
        emulator::WriterState state;
        EXPECT_TRUE(emu.GetState("W1", state));
        state.sequence = 0;
        return emulator::StateFile::Format(state);
    };
    const std::string before = stateText();
    Cdb finish = MakeCdb(0xF8, 0x33);
    finish[6] = 3;
    for (const Cdb& cdb : {MakeCdb(0xFF, 0xFE), finish}) {
        SCOPED_TRACE(cdb[0] == 0xFF ? "reset" : "on-line end");
        Bytes reply(512);
        const ScsiOutcome outcome = Run(cdb, Direction::In, reply.data(), 512);
        EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::CheckCondition);
        EXPECT_EQ(std::vector<int>({outcome.senseKey, outcome.asc, outcome.ascq}),
                  std::vector<int>({4, 0x44, 0}));
        EXPECT_EQ(stateText(), before);
        EXPECT_TRUE(emu.IsPresent("W1"));
        EXPECT_EQ(Firmware(), 0x0090);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(emu.FolderOf("W1")) / "restarting"));
    }
}

// A reset killed between the renames of its state and of its identification block leaves the new
// block beside the old one (ident.bin.new). A command that the writer answers with CHECK stages no
// block, and so removes none: the one it finds there stays, and the folder with it, but for the
// command's log line and the sequence number in the state.
TEST_F(RestartTest, ACommandAnsweredWithCheckLeavesAnIdentificationBlockItDidNotStage) {
    fwtest::DownloadFirmware(emu, "W1", "QVFW", 0x0100, 15, 0x10000);  // an image outside the flash
    const std::string folder = emu.FolderOf("W1");
    fwtest::WriteFile(folder + "/ident.bin.new", "the block of a reset killed between its renames");
    // Every file of the folder with its bytes (a large one's size and digest: the flash), the
    // state's but for its sequence number.
    const auto files = [&] {
        std::map<std::string, std::string> held;
        for (const std::string& name : fwtest::FolderEntries(folder)) {
            const std::string bytes = fwtest::ReadFile(folder + "/" + name).value_or("(unreadable)");
            held[name] = bytes.size() <= 4096 ? bytes
                                              : std::to_string(bytes.size()) + " bytes of digest " +
                                                    std::to_string(std::hash<std::string>{}(bytes));
        }
        held.erase("commands.log");
        emulator::WriterState state;
        EXPECT_TRUE(emulator::StateFile::Load(folder + "/state", state));
        state.sequence = 0;
        held["state"] = emulator::StateFile::Format(state);
        return held;
    };
    const auto before = files();
    ASSERT_TRUE(before.contains("ident.bin.new"));
    const struct {
        const char* what;
        Cdb cdb;
    } cases[] = {
        {"a reset that cannot read its firmware", MakeCdb(0xFF, 0xFE)},
        {"an unknown command", MakeCdb(0xFF, 0xEE)},
        {"a read outside the flash", MakeCdb(0xFF, 0x28, 0x2000000, 0x06, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes reply(512);
        EXPECT_EQ(Run(c.cdb, Direction::In, reply.data(), 512).kind, ScsiOutcome::Kind::CheckCondition);
        EXPECT_EQ(files(), before);
    }
}

// A watcher of the writer's folder sees the writer go at its restart and come back when the
// enumerations that keep it away are over, also where the absence is set by hand.
TEST_F(RestartTest, TheFolderHoldsTheRestartingMarkWhileTheWriterIsAway) {
    const std::filesystem::path mark = std::filesystem::path(emu.FolderOf("W1")) / "restarting";
    EXPECT_FALSE(std::filesystem::exists(mark));
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, ScsiOutcome::Kind::Good);
    for (int i = 0; i < 4 && !emu.IsPresent("W1"); ++i) {
        EXPECT_TRUE(std::filesystem::exists(mark)) << i;
        emu.Enumerate();
    }
    ASSERT_TRUE(emu.IsPresent("W1"));
    EXPECT_FALSE(std::filesystem::exists(mark));

    ASSERT_TRUE(emu.SetAbsentCount("W1", 3));
    EXPECT_TRUE(std::filesystem::exists(mark));
    ASSERT_TRUE(emu.SetAbsentCount("W1", 0));
    EXPECT_FALSE(std::filesystem::exists(mark));

    // A mark that disagrees with the state (as a command killed between them leaves it) is set
    // from the state by the next command.
    fwtest::WriteFile(mark.string(), "");
    emu.Enumerate();
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a present writer kept the mark";
    ASSERT_TRUE(emu.SetAbsentCount("W1", 3));
    std::filesystem::remove(mark);
    EXPECT_EQ(Run(MakeCdb(0xF8, 0x15)).kind, ScsiOutcome::Kind::TransportError);
    EXPECT_TRUE(std::filesystem::exists(mark)) << "an absent writer stayed without the mark";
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
