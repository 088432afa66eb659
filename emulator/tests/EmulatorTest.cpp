// The writer emulator through its library API: memories, commands, faults, reset and log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "emulator/WriterLock.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/Files.h"
#include "platform/testing/FuseFolder.h"
#include "platform/testing/OtherUser.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/TestFolder.h"
#include "platform/testing/ThreadWaits.h"

namespace {

using emulator::Direction;
using emulator::Emulator;
using emulator::ScsiOutcome;
using fwtest::Cdb;
using fwtest::MakeCdb;
using fwtest::Pattern;
using Kind = ScsiOutcome::Kind;

constexpr uint8_t kRegisters = 0x03, kFlash = 0x06, kIdent = 0x77, kSectors = 0x83;

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.Path().empty());
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "W1"}, &error)) << error;
    }

    ScsiOutcome Run(const Cdb& cdb, Direction direction = Direction::None, uint8_t* data = nullptr,
                    uint32_t length = 0, const std::string& serial = "W1") {
        return emu.Execute(serial, cdb.data(), direction, data, length, 3);
    }
    ScsiOutcome Write(uint8_t memory, uint32_t address, std::vector<uint8_t> data) {
        const auto sectors = static_cast<uint16_t>((data.size() + 511) / 512);
        return Run(MakeCdb(0xFF, 0x2A, address, memory, sectors, sectors), Direction::Out, data.data(),
                   static_cast<uint32_t>(data.size()));
    }
    // Reads whole sectors through the read command; empty when it does not answer GOOD.
    std::vector<uint8_t> Read(uint8_t memory, uint32_t address, uint16_t sectors) {
        std::vector<uint8_t> data(sectors * 512u, 0x5A);
        const ScsiOutcome o = Run(MakeCdb(0xFF, 0x28, address, memory, sectors), Direction::In, data.data(),
                                  static_cast<uint32_t>(data.size()));
        return o.kind == Kind::Good ? data : std::vector<uint8_t>{};
    }
    // The flash as it is, bypassing the commands.
    std::vector<uint8_t> Flash(uint32_t address, uint32_t length) {
        std::vector<uint8_t> data(length);
        EXPECT_TRUE(emu.ReadMemory("W1", kFlash, address, data.data(), length));
        return data;
    }

    fwtest::TestFolder root;
    Emulator emu{root.Path()};
};

void ExpectCheck(const ScsiOutcome& o, uint8_t key, uint8_t asc, uint8_t ascq) {
    ASSERT_EQ(o.kind, Kind::CheckCondition);
    const auto sense = o.Sense();
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], key);
    EXPECT_EQ(sense[12], asc);
    EXPECT_EQ(sense[13], ascq);
}

TEST_F(EmulatorTest, FlashIsNorWriteAndsAndEraseRestoresExactlyOneBlock) {
    // Three 64 KB blocks around the user area's block at 0x1FE0000, on a writer without the
    // calibration record that the block above holds otherwise.
    constexpr uint32_t kStart = 0x1FD0000, kSize = 3 * 0x10000;
    ASSERT_TRUE(emu.SetCalibration("W1", false));
    EXPECT_EQ(Flash(kStart, kSize), std::vector<uint8_t>(kSize, 0xFF)) << "fresh flash is erased";
    const auto first = Pattern(kSize, 1), second = Pattern(kSize, 2);
    ASSERT_EQ(Write(kFlash, kStart, first).kind, Kind::Good);
    ASSERT_EQ(Write(kFlash, kStart, second).kind, Kind::Good);
    std::vector<uint8_t> anded(kSize);
    std::transform(first.begin(), first.end(), second.begin(), anded.begin(), std::bit_and<>());
    ASSERT_EQ(Flash(kStart, kSize), anded) << "a write without erase can only clear bits";

    // Any byte address inside the middle block erases that block and nothing else.
    ASSERT_EQ(Run(MakeCdb(0xFF, 0x20, 0x1FE1234, kFlash)).kind, Kind::Good);
    const auto after = Flash(kStart, kSize);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x10000, anded.begin()));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 0x10000, after.begin() + 0x20000),
              std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_TRUE(std::equal(after.begin() + 0x20000, after.end(), anded.begin() + 0x20000));

    // After the erase a write lands unchanged again.
    const std::vector<uint8_t> block(first.begin(), first.begin() + 0x10000);
    ASSERT_EQ(Write(kSectors, 0x1FE0000 / 512, block).kind, Kind::Good);
    EXPECT_EQ(Flash(0x1FE0000, 0x10000), block);
}

TEST_F(EmulatorTest, SectorAddressesFollowTheOffsetOfTheLastBootHeader) {
    // Before any boot header the offset is 0.
    const auto a = Pattern(512, 3);
    ASSERT_EQ(Write(kSectors, 0x10, a).kind, Kind::Good);
    EXPECT_EQ(Flash(0x10 * 512, 512), a);

    std::vector<uint8_t> header(1024, 0xFF);
    header[0x110] = 0x80;  // u32 LE 0x00000080
    header[0x111] = header[0x112] = header[0x113] = 0;
    ASSERT_EQ(Run(MakeCdb(0xFF, 0x51, 0, 0, 2, 2), Direction::Out, header.data(), 1024).kind, Kind::Good);
    EXPECT_EQ(emu.BootHeader("W1"), header);

    // The user area: sector 0xFF00 - offset is flash byte 0xFF00 x 512.
    const auto b = Pattern(4096, 4);
    ASSERT_EQ(Write(kSectors, 0xFF00 - 0x80, b).kind, Kind::Good);
    EXPECT_EQ(Flash(0xFF00 * 512, 4096), b);
    EXPECT_EQ(Read(kSectors, 0xFF00 - 0x80, 8), b);
    // The last sector of the flash is 0xFFFF - offset; one more is outside.
    EXPECT_EQ(Read(kSectors, 0xFFFF - 0x80, 1).size(), 512u);
    ExpectCheck(Run(MakeCdb(0xFF, 0x28, 0x10000 - 0x80, kSectors, 1), Direction::In, header.data(), 512), 5,
                0x21, 0);

    // The offset is kept between runs, and a header too short to hold it changes nothing.
    Emulator later(root.Path());
    std::vector<uint8_t> shortHeader(0x100, 0);
    ExpectCheck(later.Execute("W1", MakeCdb(0xFF, 0x51, 0, 0, 1, 1).data(), Direction::Out,
                              shortHeader.data(), 0x100, 3),
                5, 0x24, 0);
    emulator::WriterState state;
    ASSERT_TRUE(later.GetState("W1", state));
    EXPECT_EQ(state.sectorOffset, 0x80u);
    EXPECT_EQ(later.BootHeader("W1"), header);
}

TEST_F(EmulatorTest, IdentificationBlockCarriesTagFirmwareAndModelAndIsWriteProtected) {
    std::vector<uint8_t> expected(512, 0);
    const uint8_t head[] = {'Q', 'V', 'F', 'Z', 0x00, 0x01, 0x21};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(Read(kIdent, 0, 1), expected);

    ASSERT_TRUE(emu.SetFirmware("W1", 0x0103));
    ASSERT_TRUE(emu.SetModel("W1", 0x30));
    expected[4] = 0x03;
    expected[5] = 0x01;
    expected[6] = 0x30;
    EXPECT_EQ(Read(kIdent, 0, 1), expected);

    ExpectCheck(Write(kIdent, 0, std::vector<uint8_t>(512, 0)), 7, 0x27, 0);
    EXPECT_EQ(Read(kIdent, 0, 1), expected);
}

TEST_F(EmulatorTest, PackageAreaHoldsTheCalibrationRecordUntilItIsTakenAway) {
    // The package area is flash sector 0xFF80 (offset 0) at the top of the flash; a fresh writer
    // was calibrated at the factory, and the rest of the area and the user area below are erased.
    std::vector<uint8_t> calibrated(512, 0xFF);
    const uint8_t record[] = {'Q', 'V', 'M', 'P', 0x00, 0x01, 0x00, 0x01};
    std::copy(std::begin(record), std::end(record), calibrated.begin());
    EXPECT_EQ(Read(kSectors, 0xFF80, 1), calibrated);
    EXPECT_EQ(Flash(0x1FE0000, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));

    ASSERT_TRUE(emu.SetCalibration("W1", false));
    EXPECT_EQ(Read(kSectors, 0xFF80, 1), std::vector<uint8_t>(512, 0xFF));
    ASSERT_TRUE(emu.SetCalibration("W1", true));
    EXPECT_EQ(Flash(0x1FF0000, 512), calibrated);
    EXPECT_FALSE(emu.SetCalibration("absent", true));
}

TEST_F(EmulatorTest, RegisterSpaceIsRamWithStatusWordAtItsEnd) {
    // The status word is the last 4 bytes: a one-sector read gets them and 0xFF past the end.
    std::vector<uint8_t> expected(512, 0xFF);
    std::fill(expected.begin(), expected.begin() + 4, 0);
    EXPECT_EQ(Read(kRegisters, 0xB1007FFC, 1), expected);

    std::vector<uint8_t> word(512, 0xAA);
    word[0] = 0x02;
    word[1] = word[2] = word[3] = 0x00;
    ASSERT_EQ(Write(kRegisters, 0xB1007FFC, word).kind, Kind::Good);
    std::copy(word.begin(), word.begin() + 4, expected.begin());
    EXPECT_EQ(Read(kRegisters, 0xB1007FFC, 1), expected);

    // Plain RAM: bits can be set again.
    ASSERT_EQ(Write(kRegisters, 0xB1000000, std::vector<uint8_t>(512, 0x55)).kind, Kind::Good);
    ASSERT_EQ(Write(kRegisters, 0xB1000000, std::vector<uint8_t>(512, 0xAA)).kind, Kind::Good);
    EXPECT_EQ(Read(kRegisters, 0xB1000000, 1), std::vector<uint8_t>(512, 0xAA));

    ExpectCheck(Run(MakeCdb(0xFF, 0x28, 0xB1008000, kRegisters, 1), Direction::In, word.data(), 512), 5, 0x21,
                0);
    ExpectCheck(Run(MakeCdb(0xFF, 0x28, 0xB0FFFE00, kRegisters, 1), Direction::In, word.data(), 512), 5, 0x21,
                0);
}

TEST_F(EmulatorTest, RawWritesSetFixturesExactly) {
    // Unlike a write command, a fixture overwrites flash bits and the identification block.
    const auto a = Pattern(512, 8), b = Pattern(512, 9);
    ASSERT_TRUE(emu.WriteMemory("W1", kSectors, 0x20, a.data(), 512));
    ASSERT_TRUE(emu.WriteMemory("W1", kSectors, 0x20, b.data(), 512));
    EXPECT_EQ(Read(kSectors, 0x20, 1), b);

    const uint8_t head[] = {'Q', 'V', 'F', 'X', 0x02, 0x01, 0x20};
    ASSERT_TRUE(emu.WriteMemory("W1", kIdent, 0, head, sizeof head));
    const auto ident = Read(kIdent, 0, 1);
    ASSERT_EQ(ident.size(), 512u);
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), ident.begin()));
    emulator::WriterState state;
    ASSERT_TRUE(emu.GetState("W1", state));
    EXPECT_EQ(state.firmware, 0x0102);
    EXPECT_EQ(state.model, 0x20);

    std::string error;
    EXPECT_FALSE(emu.WriteMemory("W1", kRegisters, 0xB1008000, a.data(), 4, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(emu.ReadMemory("W9", kFlash, 0, std::vector<uint8_t>(4).data(), 4));
}

// A transfer of no bytes, with no buffer behind it, succeeds in every memory and changes nothing;
// an address outside the memory is still refused.
TEST_F(EmulatorTest, TransfersOfNoBytesDoNothing) {
    const auto before = Pattern(512, 4);
    ASSERT_TRUE(emu.WriteMemory("W1", kFlash, 0, before.data(), 512));
    const struct {
        uint8_t memory;
        uint32_t address;
    } memories[] = {{kFlash, 0}, {kSectors, 0}, {kRegisters, 0xB1000000}, {kIdent, 0}};
    for (const auto& m : memories) {
        EXPECT_TRUE(emu.ReadMemory("W1", m.memory, m.address, nullptr, 0)) << int{m.memory};
        EXPECT_TRUE(emu.WriteMemory("W1", m.memory, m.address, nullptr, 0)) << int{m.memory};
    }
    EXPECT_EQ(Flash(0, 512), before);
    EXPECT_FALSE(emu.ReadMemory("W1", kRegisters, 0xB1008000, nullptr, 0));
}

TEST_F(EmulatorTest, RejectedCommandsAnswerCheckConditionWithTheirSense) {
    struct Case {
        const char* name;
        Cdb cdb;
        Direction direction;
        uint8_t key, asc, ascq;
    };
    Cdb badTag = MakeCdb(0xFF, 0x28, 0, kFlash, 1);
    badTag[15] = 'X';
    Cdb noTag = MakeCdb(0xFF, 0x28, 0, kFlash, 1);
    noTag[14] = noTag[15] = 0;
    const Case cases[] = {
        {"wrong tag", badTag, Direction::In, 5, 0x24, 0},
        {"missing tag", noTag, Direction::In, 5, 0x24, 0},
        {"unknown opcode", MakeCdb(0xF7, 0x15), Direction::None, 5, 0x20, 0},
        {"unknown sub-code", MakeCdb(0xFF, 0x99), Direction::None, 5, 0x20, 0},
        {"unknown memory type", MakeCdb(0xFF, 0x28, 0, 0x00, 1), Direction::In, 5, 0x24, 0},
        {"flash read past the end", MakeCdb(0xFF, 0x28, 0x1FFFE00, kFlash, 2), Direction::In, 5, 0x21, 0},
        {"erase of another memory", MakeCdb(0xFF, 0x20, 0, kSectors), Direction::None, 5, 0x24, 0},
        {"erase past the flash", MakeCdb(0xFF, 0x20, 0x2000000, kFlash), Direction::None, 5, 0x21, 0},
        {"read with data out", MakeCdb(0xFF, 0x28, 0, kFlash, 1), Direction::Out, 5, 0x24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(1024, 0x00);
        ExpectCheck(Run(c.cdb, c.direction, data.data(), 1024), c.key, c.asc, c.ascq);
        EXPECT_EQ(data, std::vector<uint8_t>(1024, 0x00)) << "a rejected command moves no data";
    }
}

TEST_F(EmulatorTest, ShortDataPhaseMovesWhatFits) {
    // A read of 2 sectors into 100 bytes fills those 100 bytes only.
    ASSERT_EQ(Write(kFlash, 0, Pattern(1024, 5)).kind, Kind::Good);
    std::vector<uint8_t> data(200, 0x5A);
    const ScsiOutcome o = Run(MakeCdb(0xFF, 0x28, 0, kFlash, 2), Direction::In, data.data(), 100);
    ASSERT_EQ(o.kind, Kind::Good);
    EXPECT_EQ(o.transferred, 100u);
    const auto pattern = Pattern(1024, 5);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, pattern.begin()));
    EXPECT_EQ(std::count(data.begin() + 100, data.end(), 0x5A), 100);

    // A write of 2 sectors with 100 bytes writes those 100 bytes only.
    auto bytes = Pattern(100, 6);
    const ScsiOutcome w = Run(MakeCdb(0xFF, 0x2A, 0x10000, kFlash, 2, 0), Direction::Out, bytes.data(), 100);
    ASSERT_EQ(w.kind, Kind::Good);
    EXPECT_EQ(w.transferred, 100u);
    const auto flash = Flash(0x10000, 1024);
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 100, bytes.begin()));
    EXPECT_EQ(std::count(flash.begin() + 100, flash.end(), 0xFF), 924);
}

TEST_F(EmulatorTest, InjectedFaultsFailTheNextMatchingCommandsOnly) {
    emulator::FaultRule reads;
    reads.count = 2;  // the default sense 3/11/00
    reads.opcode = 0xFF;
    reads.subCode = 0x28;
    ASSERT_TRUE(emu.SetSenseFault("W1", reads));
    emulator::FaultRule transport;
    transport.count = 1;
    ASSERT_TRUE(emu.SetTransportFault("W1", transport));

    const auto data = Pattern(512, 7);
    // A separate emulator object stands for another process: the faults live in the writer.
    Emulator other(root.Path());
    auto write = [&] {
        auto copy = data;
        return other.Execute("W1", MakeCdb(0xFF, 0x2A, 0, kFlash, 1, 1).data(), Direction::Out, copy.data(),
                             512, 3);
    };
    EXPECT_EQ(write().kind, Kind::TransportError);
    EXPECT_EQ(Flash(0, 512), std::vector<uint8_t>(512, 0xFF)) << "a failed command has no effect";
    EXPECT_EQ(write().kind, Kind::Good) << "the read fault does not match a write";
    std::vector<uint8_t> buffer(512);
    const Cdb read = MakeCdb(0xFF, 0x28, 0, kFlash, 1);
    ExpectCheck(Run(read, Direction::In, buffer.data(), 512), 3, 0x11, 0);
    ExpectCheck(Run(read, Direction::In, buffer.data(), 512), 3, 0x11, 0);
    ASSERT_EQ(Run(read, Direction::In, buffer.data(), 512).kind, Kind::Good);
    EXPECT_EQ(buffer, data);

    // A chosen sense on any command.
    emulator::FaultRule notReady;
    notReady.count = 1;
    notReady.senseKey = 2;
    notReady.asc = 0x3A;
    ASSERT_TRUE(emu.SetSenseFault("W1", notReady));
    ExpectCheck(Run(MakeCdb(0xFF, 0xFF, 0x1234)), 2, 0x3A, 0);
    EXPECT_EQ(Run(MakeCdb(0xFF, 0xFF, 0x1234)).kind, Kind::Good);

    const auto log = emu.ReadLog("W1");
    ASSERT_EQ(log.size(), 7u);
    const char* notes[] = {"injected", "", "injected", "injected", "", "injected", ""};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].note, notes[i]) << i;
    }
}

TEST_F(EmulatorTest, ResetKeepsTheWriterAwayForTheSetNumberOfEnumerations) {
    ASSERT_TRUE(emu.Plug({.serial = "W2", .hub = 2, .port = 3}));
    auto serials = [&] {
        std::vector<std::string> s;
        for (const auto& w : emu.Enumerate()) {
            s.push_back(w.serial);
        }
        return s;
    };
    ASSERT_EQ(serials(), (std::vector<std::string>{"W1", "W2"}));
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, Kind::Good);
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(Run(MakeCdb(0xFF, 0x28, 0, kFlash, 1), Direction::In, buffer.data(), 512).kind,
              Kind::TransportError);
    EXPECT_FALSE(emu.IsPresent("W1"));
    EXPECT_EQ(serials(), std::vector<std::string>{"W2"});
    EXPECT_EQ(serials(), std::vector<std::string>{"W2"});
    EXPECT_EQ(serials(), (std::vector<std::string>{"W1", "W2"}));
    EXPECT_EQ(Run(MakeCdb(0xFF, 0x28, 0, kFlash, 1), Direction::In, buffer.data(), 512).kind, Kind::Good);

    // A set absence of one enumeration.
    ASSERT_TRUE(emu.SetResetAbsence("W1", 1));
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, Kind::Good);
    EXPECT_EQ(serials(), std::vector<std::string>{"W2"});
    EXPECT_EQ(serials(), (std::vector<std::string>{"W1", "W2"}));

    const auto all = emu.Enumerate();
    EXPECT_EQ(all[1].hub, 2);
    EXPECT_EQ(all[1].port, 3);
    EXPECT_EQ(all[1].folder, root / "W2");
    EXPECT_EQ(emu.ReadLog("W1")[1].note, "absent");
}

TEST_F(EmulatorTest, CommandLogRecordsEveryCommandAndClears) {
    std::vector<uint8_t> buffer(65536);
    ASSERT_EQ(Run(MakeCdb(0xFF, 0x28, 0xFF00, kSectors, 128), Direction::In, buffer.data(), 65536).kind,
              Kind::Good);
    Run(MakeCdb(0xFF, 0x20, 0x1FE0000, kFlash));
    Run(MakeCdb(0xFF, 0x99));

    const auto log = emu.ReadLog("W1");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].line,
              "000001 | FF 28 00 00 FF 00 83 00 80 00 00 00 00 00 51 56 | in | 65536 | "
              "READ mem=0x83 addr=0x0000FF00 sectors=128 | GOOD transferred=65536");
    EXPECT_EQ(log[0].cdb, MakeCdb(0xFF, 0x28, 0xFF00, kSectors, 128));
    EXPECT_EQ(log[0].direction, Direction::In);
    EXPECT_EQ(log[0].length, 65536u);
    EXPECT_EQ(log[0].outcome.transferred, 65536u);
    EXPECT_EQ(log[1].sequence, 2u);
    EXPECT_EQ(log[1].decoded, "ERASE mem=0x06 addr=0x01FE0000");
    EXPECT_EQ(log[1].direction, Direction::None);
    EXPECT_EQ(log[2].outcome.kind, Kind::CheckCondition);
    EXPECT_EQ(log[2].outcome.asc, 0x20);
    EXPECT_EQ(log[2].line.substr(log[2].line.rfind(" | ") + 3), "CHECK sense=05/20/00");

    ASSERT_TRUE(emu.ClearLog("W1"));
    EXPECT_TRUE(emu.ReadLog("W1").empty());
    Run(MakeCdb(0xFF, 0xFF, 0xB1000000));
    const auto after = emu.ReadLog("W1");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].sequence, 4u) << "sequence numbers go on after a clear";
    EXPECT_EQ(after[0].decoded, "JUMP addr=0xB1000000");
}

TEST_F(EmulatorTest, SerialsThatWouldLeaveTheRootAreRefused) {
    const fwtest::TestFolder outer;
    const std::string nested = outer / "root";
    Emulator inner(nested);
    for (const std::string serial :
         {"", ".", "..", ".hid", ".lock", "../escape", "a/b", "/abs", "new\nline", "tab\t", "del\x7f"}) {
        SCOPED_TRACE(serial);
        EXPECT_FALSE(inner.Plug({.serial = serial}));
        EXPECT_FALSE(inner.Unplug(serial));
        EXPECT_EQ(inner.Execute(serial, MakeCdb(0xFF, 0xFF).data(), Direction::None, nullptr, 0, 3).kind,
                  Kind::TransportError);
    }
    EXPECT_FALSE(inner.Plug({.serial = "W9", .vendor = "QUORVAN\nserial=X"}))
        << "texts go into the state file";
    // Only the root itself may have been made.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(outer.Path())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"root"});
    EXPECT_TRUE(inner.List().empty());
}

TEST_F(EmulatorTest, PlugAndUnplug) {
    EXPECT_FALSE(emu.Plug({.serial = "W1"})) << "serial taken";
    ASSERT_TRUE(emu.Unplug("W1"));
    EXPECT_FALSE(std::filesystem::exists(root / "W1"));
    EXPECT_EQ(Run(MakeCdb(0xFF, 0xFF)).kind, Kind::TransportError);
    EXPECT_FALSE(emu.Unplug("W1"));
    // Plugged again, the writer is fresh.
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    EXPECT_TRUE(emu.ReadLog("W1").empty());
}

// An unplug, and the clean-up of a plug that failed half-way, move the writer's folder out of its
// serial's way before they let go of its lock: an unplug and a plug of that serial that come right
// after (run from the seam there) find no folder and plug a new writer, which then stays.
TEST_F(EmulatorTest, AWriterPluggedRightAfterAnUnplugLetGoOfTheLockStays) {
    for (const bool failedPlug : {false, true}) {
        SCOPED_TRACE(failedPlug ? "the clean-up of a failed plug" : "an unplug");
        const std::string serial = failedPlug ? "W2" : "W1";
        // The plug fails as it makes the writer's flash file, which is larger than this.
        std::optional<fwtest::FileSizeLimit> limit;
        if (failedPlug)
            limit.emplace(1 << 20);
        int calls = 0;
        bool secondUnplugged = false;
        bool plugged = false;
        std::string error;
        emulator::SetUnplugHook([&](const std::string&) {
            if (calls++ > 0)
                return;
            limit.reset();
            secondUnplugged = emu.Unplug(serial);
            plugged = emu.Plug({.serial = serial}, &error);
        });
        const bool first = failedPlug ? emu.Plug({.serial = serial}) : emu.Unplug(serial);
        emulator::SetUnplugHook({});
        limit.reset();
        EXPECT_EQ(first, !failedPlug);
        EXPECT_GE(calls, 1) << "the seam was not reached";
        EXPECT_FALSE(secondUnplugged) << "the second unplug found a writer";
        ASSERT_TRUE(plugged) << error;
        EXPECT_TRUE(emu.IsPresent(serial)) << "the first one removed the writer plugged after it";
    }
    std::vector<std::string> serials;
    for (const emulator::WriterState& state : emu.List())
        serials.push_back(state.serial);
    EXPECT_EQ(serials, (std::vector<std::string>{"W1", "W2"}));
}

// A plug holds the root's lock from before it builds the writer until the writer is shown at its
// serial: an unplug and a second plug that start meanwhile (from the seam there, on a thread of
// their own) wait for that lock, so the first plug succeeds, the unplug then removes its writer,
// and the writer of the second plug stays with its settings; none of them takes the others' writer.
TEST_F(EmulatorTest, AnUnplugAndAPlugThatStartWhileAPlugRunsWaitForIt) {
    if (!fwtest::SeesWhereThreadsWait())
        GTEST_SKIP() << "this process cannot see where its threads wait (/proc/self/task/<id>/syscall)";
    int calls = 0;
    bool unplugged = false;
    bool secondPlugged = false;
    std::string secondError;
    std::thread other;
    bool waited = false;
    emulator::SetPlugHook([&](const std::string&) {
        if (calls++ > 0)
            return;
        std::atomic<pid_t> tid{0};
        other = std::thread([&] {
            tid = gettid();
            unplugged = emu.Unplug("W2");
            secondPlugged = emu.Plug({.serial = "W2", .hub = 3, .port = 4}, &secondError);
        });
        while (tid == 0)
            std::this_thread::yield();
        waited = fwtest::WaitUntilThreadWaitsIn(tid, SYS_flock, 20);
    });
    std::string error;
    const bool first = emu.Plug({.serial = "W2", .hub = 1, .port = 2}, &error);
    emulator::SetPlugHook({});
    if (other.joinable())
        other.join();
    ASSERT_GE(calls, 1) << "the seam was not reached";
    EXPECT_TRUE(waited) << "the unplug did not wait for the plug";
    EXPECT_TRUE(first) << error;
    EXPECT_TRUE(unplugged) << "the unplug did not find the first plug's writer";
    EXPECT_TRUE(secondPlugged) << secondError;
    std::vector<std::string> listed;
    for (const emulator::WriterState& state : emu.List())
        listed.push_back(state.serial + " hub " + std::to_string(state.hub) + " port " +
                         std::to_string(state.port));
    EXPECT_EQ(listed, (std::vector<std::string>{"W1 hub 1 port 1", "W2 hub 3 port 4"}));
}

// An unplug takes the writer's own lock, so it waits for a command in progress (here the test
// holding that lock): until the command ends the writer stays whole at its serial.
TEST_F(EmulatorTest, AnUnplugWaitsForACommandInProgress) {
    if (!fwtest::SeesWhereThreadsWait())
        GTEST_SKIP() << "this process cannot see where its threads wait (/proc/self/task/<id>/syscall)";
    emulator::WriterLock command;
    ASSERT_TRUE(command.Acquire(emu.FolderOf("W1")));
    std::atomic<pid_t> tid{0};
    bool unplugged = false;
    std::thread unplug([&] {
        tid = gettid();
        unplugged = emu.Unplug("W1");
    });
    while (tid == 0)
        std::this_thread::yield();
    const bool waited = fwtest::WaitUntilThreadWaitsIn(tid, SYS_flock, 20);
    // The unplug holds the root's lock by now: the only flock it can wait in is the writer's.
    struct stat st {};
    const bool stayed = ::lstat((emu.FolderOf("W1") + "/state").c_str(), &st) == 0;
    command.Release();
    unplug.join();
    EXPECT_TRUE(waited) << "the unplug did not wait for the command";
    EXPECT_TRUE(stayed) << "the writer went while a command held it";
    EXPECT_TRUE(unplugged);
    EXPECT_TRUE(emu.List().empty());
}

// Every plug and unplug, of writers and of boards, first clears the hidden folders that killed
// operations left; where the root is named through a symbolic link too (the folder it leads to is
// the root).
TEST(EmulatorHiddenFolders, EveryPlugAndUnplugClearsThemAlsoThroughALinkToTheRoot) {
    const struct {
        const char* what;
        std::function<bool(const std::string& root)> operation;
    } operations[] = {
        {"writer plug", [](const std::string& root) { return Emulator(root).Plug({.serial = "QV0003"}); }},
        {"writer unplug", [](const std::string& root) { return Emulator(root).Unplug("QV0001"); }},
        {"legacy plug",
         [](const std::string& root) { return emulator::LegacyBoards(root).Plug({.serial = "LB3"}); }},
        {"legacy unplug", [](const std::string& root) { return emulator::LegacyBoards(root).Unplug("LB1"); }},
    };
    for (const bool throughALink : {false, true}) {
        for (const auto& o : operations) {
            SCOPED_TRACE(std::string(o.what) + (throughALink ? " through a link" : ""));
            const fwtest::TestFolder folder;
            const std::string root = folder / "root";
            ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
            const std::string link = folder / "link";
            ASSERT_EQ(::symlink("root", link.c_str()), 0);
            ASSERT_TRUE(Emulator(root).Plug({.serial = "QV0001"}));
            emulator::LegacyBoards boards(root);
            ASSERT_TRUE(boards.Plug({.serial = "LB1"}));
            const std::vector<std::string> hidden = {
                root + "/.plug-QV0002-1-0123456789ABCDEF", root + "/.unplugged-QV0004-1-0123456789ABCDEF",
                boards.Folder() + "/boards/.plug-LB2-1-0123456789ABCDEF"};
            for (const std::string& path : hidden) {
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
                fwtest::WriteFile(path + "/flash.bin", "left");
            }
            EXPECT_TRUE(o.operation(throughALink ? link : root));
            for (const std::string& path : hidden) {
                if (std::string(o.what).starts_with("legacy") != path.starts_with(boards.Folder()))
                    continue;  // each clears the hidden folders under its own lock
                EXPECT_FALSE(std::filesystem::exists(path)) << path;
            }
        }
    }
}

// On a file system that keeps a removed file while someone holds it open (FUSE), a writer whose
// state file another process still holds (its presence memo) is unplugged and plugged again.
TEST(EmulatorFuse, AWriterAnotherProcessRemembersIsPluggedAgainAfterItsUnplug) {
    const fwtest::FuseFolder fuse;
    if (fuse.Path().empty())
        GTEST_SKIP() << fuse.Why();
    Emulator emu(fuse.Path());
    Emulator other(fuse.Path());
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    ASSERT_TRUE(other.IsPresent("W1"));
    ASSERT_TRUE(emu.Unplug("W1"));
    std::string error;
    ASSERT_TRUE(emu.Plug({.serial = "W1"}, &error)) << error;
    EXPECT_TRUE(other.IsPresent("W1"));
    ASSERT_EQ(emu.List().size(), 1u);
    EXPECT_EQ(emu.List()[0].serial, "W1");
    // The other process has let go of the first writer's state file (it holds the new one's): the
    // folder that file kept goes at a later operation, once the file system has dropped the file
    // (it hears of the close a moment after it).
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fuse.Path()))
            if (const std::string name = entry.path().filename().string();
                name.starts_with(".") && name != ".lock")
                names.push_back(name);
        return names;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hidden().empty() && std::chrono::steady_clock::now() < until) {
        EXPECT_FALSE(emu.Unplug("W9"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(hidden(), std::vector<std::string>{});
}

constexpr int kNoNamespace = 77;

// Unplugs the writer in a process that is pid 1 of a process-id namespace of its own, as a program in
// a container is: 0 when it unplugged the writer, 1 when it did not, kNoNamespace where no namespace
// can be made here.
int UnplugAsPidOne(const std::string& root, const std::string& serial) {
    return fwtest::ExitCodeWithin(60, [&] {
        if (!fwtest::NewPidNamespace())
            return kNoNamespace;
        std::fflush(nullptr);
        const pid_t unplugger = fork();
        if (unplugger == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            _exit(getpid() != 1 ? 3 : Emulator(root).Unplug(serial) ? 0 : 1);
        }
        int status = 0;
        while (unplugger > 0 && waitpid(unplugger, &status, 0) < 0 && errno == EINTR) {
        }
        return unplugger > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    });
}

// Unpluggers that share a pid (each pid 1 of a namespace of its own) move the writer's folder to names
// of their own. On FUSE, with the writer's files held open, the folder the first one moved stays; the
// second one's must not need that name.
TEST(EmulatorFuse, UnpluggersThatShareAPidMoveTheWriterOutOfTheWayUnderNamesOfTheirOwn) {
    const fwtest::FuseFolder fuse;
    if (fuse.Path().empty())
        GTEST_SKIP() << fuse.Why();
    Emulator emu(fuse.Path());
    std::vector<base::ScopedFd> held;
    const auto plugAndHold = [&]() -> ::testing::AssertionResult {
        std::string error;
        if (!emu.Plug({.serial = "W1"}, &error))
            return ::testing::AssertionFailure() << error;
        for (const char* name : {"state", "flash.bin"}) {
            held.emplace_back(::open((fuse / "W1/" + name).c_str(), O_RDONLY | O_CLOEXEC));
            if (!held.back().Valid())
                return ::testing::AssertionFailure()
                       << "cannot open " << name << ": " << std::strerror(errno);
        }
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(plugAndHold());
    const int first = UnplugAsPidOne(fuse.Path(), "W1");
    if (first == kNoNamespace)
        GTEST_SKIP() << "no process-id namespace can be made here";
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(plugAndHold());
    EXPECT_EQ(UnplugAsPidOne(fuse.Path(), "W1"), 0) << "the second unplug failed";
    std::string error;
    EXPECT_TRUE(emu.Plug({.serial = "W1"}, &error)) << error;
    EXPECT_EQ(emu.List().size(), 1u);
}

// Presence is answered from what the last look found while the state file stays the same; every
// change is seen at the next question, whether this object made it (a reset) or another process
// did (an object of its own stands for one).
TEST_F(EmulatorTest, PresenceFollowsEveryChangeToTheWriter) {
    Emulator other(root.Path());
    ASSERT_TRUE(emu.IsPresent("W1"));
    ASSERT_EQ(Run(MakeCdb(0xFF, 0xFE)).kind, Kind::Good);  // reset
    EXPECT_FALSE(emu.IsPresent("W1"));
    emu.Enumerate();
    EXPECT_FALSE(emu.IsPresent("W1"));
    other.Enumerate();
    EXPECT_TRUE(emu.IsPresent("W1"));

    // Two saves between questions: with file systems that hand a freed inode number out again, the
    // second state file can carry the number of the one looked at before.
    for (int i = 0; i < 20; ++i) {
        const bool absent = i % 2 == 0;
        ASSERT_TRUE(other.SetAbsentCount("W1", absent ? 1 : 0));
        ASSERT_TRUE(other.SetModel("W1", 0x21));
        ASSERT_EQ(emu.IsPresent("W1"), !absent) << i;
    }

    ASSERT_TRUE(other.Unplug("W1"));
    EXPECT_FALSE(emu.IsPresent("W1"));
    ASSERT_TRUE(other.Plug({.serial = "W1"}));
    EXPECT_TRUE(emu.IsPresent("W1"));

    // A folder swapped for a link to a writer's folder is not followed: the writer is not present
    // there, and the commands fail as for a writer that cannot be read.
    std::filesystem::rename(root / "W1", root / "W1.moved");
    std::filesystem::create_directory_symlink("W1.moved", root / "W1");
    EXPECT_FALSE(emu.IsPresent("W1"));
    EXPECT_EQ(Run(MakeCdb(0xFF, 0xFF)).kind, Kind::TransportError);
}

// The presence check keeps the state files it looked at open; those of writers another process
// unplugged are let go at the next enumeration, so that a long session does not run out of files.
TEST_F(EmulatorTest, PresenceKeepsNoFileOfAnUnpluggedWriterOpen) {
    auto openUnder = [&] {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            count += std::filesystem::read_symlink(fd.path(), ec).string().starts_with(root.Path()) ? 1 : 0;
        }
        return count;
    };
    Emulator other(root.Path());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(other.Plug({.serial = "U" + std::to_string(i)}));
        ASSERT_TRUE(emu.IsPresent("U" + std::to_string(i)));
    }
    EXPECT_GE(openUnder(), 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(other.Unplug("U" + std::to_string(i)));
    }
    emu.Enumerate();
    EXPECT_EQ(openUnder(), 0);
}

TEST_F(EmulatorTest, CommandsFromTwoThreadsAreAtomic) {
    // Each command reads, changes and saves the state; without the lock, sequence numbers would
    // repeat and updates would be lost.
    constexpr int kPerThread = 100;
    auto worker = [&](uint32_t sector) {
        Emulator own(root.Path());
        for (int i = 0; i < kPerThread / 2; ++i) {
            auto data = Pattern(512, sector * 1000 + static_cast<uint32_t>(i));
            own.Execute("W1", MakeCdb(0xFF, 0x2A, sector, kSectors, 1, 1).data(), Direction::Out, data.data(),
                        512, 3);
            own.Execute("W1", MakeCdb(0xFF, 0x28, sector, kSectors, 1).data(), Direction::In, data.data(),
                        512, 3);
        }
    };
    std::thread a(worker, 0x100), b(worker, 0x200);
    a.join();
    b.join();
    const auto log = emu.ReadLog("W1");
    ASSERT_EQ(log.size(), 2u * kPerThread);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].sequence, i + 1);
        EXPECT_EQ(log[i].outcome.kind, Kind::Good);
    }
    emulator::WriterState state;
    ASSERT_TRUE(emu.GetState("W1", state));
    EXPECT_EQ(state.sequence, 2u * kPerThread);
}

// A root the process may read but not change (another user's, or one made read-only): the writers
// and boards are listed, and plugs and unplugs fail with the cause, changing nothing. Where the test
// runs as root, whose rights would change any folder, the checks run as a user of no account,
// reaching the root through a descriptor of it wherever TMPDIR is; otherwise the folders are made
// read-only for the test's own user.
TEST(EmulatorUnwritableRoot, WritersAndBoardsAreListedAndChangesSayWhyTheyCannot) {
    const fwtest::TestFolder root;
    {
        Emulator emu(root.Path());
        emulator::LegacyBoards boards(root.Path());
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0001"}, &error)) << error;
        ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
    }
    const std::vector<std::string> folders = {"", "/legacy", "/legacy/boards", "/legacy/boards/LB1",
                                              "/legacy/dev"};
    const base::ScopedFd rootFd(::open(root.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(rootFd.Valid());
    const bool asOther = geteuid() == 0;
    for (const std::string& folder : folders)
        ASSERT_EQ(::chmod((root.Path() + folder).c_str(), asOther ? 0755 : 0555), 0) << folder;
    const auto checks = [&]() -> int {
        if (::fchdir(rootFd.Get()) != 0)
            return 3;
        Emulator emu(".");
        emulator::LegacyBoards boards(".");
        std::string error;
        const std::vector<emulator::WriterState> writers = emu.List(&error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(writers.size() == 1 && writers[0].serial == "QV0001");
        const std::vector<emulator::LegacyBoardState> listed = boards.List(&error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(listed.size() == 1 && listed[0].serial == "LB1");
        const std::string denied = std::strerror(EACCES);
        const struct {
            const char* what;
            std::function<bool(std::string*)> change;
        } changes[] = {
            {"writer plug", [&](std::string* e) { return emu.Plug({.serial = "QV0002"}, e); }},
            {"writer unplug", [&](std::string* e) { return emu.Unplug("QV0001", e); }},
            {"legacy plug", [&](std::string* e) { return boards.Plug({.serial = "LB2"}, e); }},
            {"legacy unplug", [&](std::string* e) { return boards.Unplug("LB1", nullptr, e); }},
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(c.what);
            error.clear();
            EXPECT_FALSE(c.change(&error));
            EXPECT_NE(error.find(denied), std::string::npos) << error;
        }
        EXPECT_EQ(emu.List().size(), 1u);
        EXPECT_EQ(boards.List().size(), 1u);
        return 0;
    };
    int rc = 0;
    if (asOther) {
        std::vector<uint32_t> taken;
        const uid_t user = fwtest::UnusedUserId(taken);
        const gid_t group = fwtest::UnusedGroupId(taken);
        rc = fwtest::ExitCodeAsUser(user, group, {}, checks);
    } else {
        rc = fwtest::ExitCodeWithin(60, checks);
    }
    for (const std::string& folder : folders)
        ::chmod((root.Path() + folder).c_str(), 0755);
    if (rc == fwtest::kCannotBecomeUser)
        GTEST_SKIP() << "the checks cannot run as a user of no account here";
    EXPECT_EQ(rc, 0);
    Emulator emu(root.Path());
    EXPECT_EQ(emu.List().size(), 1u) << "a change went through";
    EXPECT_EQ(emulator::LegacyBoards(root.Path()).List().size(), 1u) << "a change went through";
}

}  // namespace
