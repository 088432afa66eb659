// The command-line tool in a process of its own, on the same writers as this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "emulator/tests/StandaloneDownload.h"
#include "platform/Spawn.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/Files.h"
#include "platform/testing/FuseFolder.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::Direction;
using emulator::Emulator;
using emulator::ScsiOutcome;
using fwtest::MakeCdb;
using Kind = ScsiOutcome::Kind;

// The build's writer-emulator on an emulator root.
fwtest::ProcessResult RunTool(const std::string& root, const std::string& scratch,
                              std::vector<std::string> args) {
    args.insert(args.begin(), {fwtest::BinDir() + "/writer-emulator", "--root", root});
    return fwtest::RunProgram(args, scratch);
}

class WriterEmulatorToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(emu.Plug({.serial = "W1"})); }
    // The tool on this test's root.
    fwtest::ProcessResult Tool(std::vector<std::string> args) {
        return RunTool(root.Path(), scratch.Path(), std::move(args));
    }

    fwtest::TestFolder root;
    fwtest::TestFolder scratch;
    Emulator emu{root.Path()};
};

TEST_F(WriterEmulatorToolTest, DumpReadsBackWhatACommandWrote) {
    // Offset 0x40 from a parsed boot header; the user area then starts at sector 0xFF00 - 0x40.
    std::vector<uint8_t> header(512, 0);
    header[0x110] = 0x40;
    ASSERT_EQ(
        emu.Execute("W1", MakeCdb(0xFF, 0x51, 0, 0, 1, 1).data(), Direction::Out, header.data(), 512, 3).kind,
        Kind::Good);
    auto data = fwtest::Pattern(65536, 11);
    ASSERT_EQ(emu.Execute("W1", MakeCdb(0xFF, 0x2A, 0xFEC0, 0x83, 128, 128).data(), Direction::Out,
                          data.data(), 65536, 3)
                  .kind,
              Kind::Good);

    const std::string out = scratch / "dump.bin";
    auto r = Tool({"dump", "W1", "--mem", "0x83", "--addr", "0xFEC0", "--length", "65536", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fwtest::ReadBytes(out), data);
    // The same bytes by flash byte address, and a part of them.
    r = Tool({"dump", "W1", "--mem", "6", "--addr", "0x1FE0100", "--length", "1000", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fwtest::ReadBytes(out),
              std::vector<uint8_t>(data.begin() + 0x100, data.begin() + 0x100 + 1000));
}

// A dump of no bytes writes an empty file, whatever memory it names.
TEST_F(WriterEmulatorToolTest, DumpOfNoBytesWritesAnEmptyFile) {
    const std::string out = scratch / "empty.bin";
    for (const char* mem : {"0x83", "6", "0x77"}) {
        fwtest::WriteFile(out, "left over");
        const auto r = Tool({"dump", "W1", "--mem", mem, "--addr", "0", "--length", "0", "--out", out});
        ASSERT_EQ(r.exitCode, 0) << mem << ": " << r.err;
        EXPECT_TRUE(fwtest::ReadBytes(out).empty()) << mem;
    }
}

TEST_F(WriterEmulatorToolTest, ToolChangesWhatThisProcessSees) {
    auto r = Tool({"plug", "W2", "--hub", "4", "--port", "0x2", "--vendor", "QUORVAN", "--product",
                   "USB-ALL-WRITER", "--firmware", "0x0103", "--offset", "128"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto writers = emu.Enumerate();
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_EQ(writers[1].serial, "W2");
    EXPECT_EQ(writers[1].hub, 4);
    EXPECT_EQ(writers[1].port, 2);
    EXPECT_EQ(writers[1].product, "USB-ALL-WRITER");
    uint8_t ident[7] = {};
    ASSERT_TRUE(emu.ReadMemory("W2", 0x77, 0, ident, 7));
    EXPECT_EQ(ident[4], 0x03);
    EXPECT_EQ(ident[5], 0x01);

    ASSERT_EQ(Tool({"set", "W2", "fail", "1", "--sense", "2/0x3A/0", "--opcode", "0xFF", "--subcode", "0xFF"})
                  .exitCode,
              0);
    ASSERT_EQ(Tool({"set", "W2", "transport-error", "1", "--subcode", "0xFE"}).exitCode, 0);
    const auto reset = MakeCdb(0xFF, 0xFE), jump = MakeCdb(0xFF, 0xFF);
    EXPECT_EQ(emu.Execute("W2", jump.data(), Direction::None, nullptr, 0, 3).asc, 0x3A);
    EXPECT_EQ(emu.Execute("W2", jump.data(), Direction::None, nullptr, 0, 3).kind, Kind::Good);
    EXPECT_EQ(emu.Execute("W2", reset.data(), Direction::None, nullptr, 0, 3).kind, Kind::TransportError);

    r = Tool({"log", "W2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("JUMP addr=0x00000000 | CHECK sense=02/3A/00 injected\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("RESET | TRANSPORT injected\n"), std::string::npos) << r.out;

    ASSERT_EQ(Tool({"set", "W2", "absent-count", "1"}).exitCode, 0);
    r = Tool({"list"});
    EXPECT_NE(r.out.find("W2\tQUORVAN\tUSB-ALL-WRITER\thub=4\tport=2\tabsent=1\n"), std::string::npos)
        << r.out;
    r = Tool({"show", "W2"});
    EXPECT_NE(r.out.find("firmware=0x0103\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("offset=0x00000080\n"), std::string::npos) << r.out;

    ASSERT_EQ(Tool({"log", "W2", "--clear"}).exitCode, 0);
    EXPECT_TRUE(emu.ReadLog("W2").empty());
    ASSERT_EQ(Tool({"unplug", "W2"}).exitCode, 0);
    EXPECT_FALSE(emu.IsPresent("W2"));
}

TEST_F(WriterEmulatorToolTest, StepSettingsReachTheWriterAndStepsAreLoggedDecoded) {
    auto set = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"set", "W1"});
        const auto r = Tool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        emulator::WriterState state;
        EXPECT_TRUE(emu.GetState("W1", state));
        return state;
    };
    auto s = set({"online", "--polls", "200", "--poll-ms", "3000", "--pause", "50", "--first-pause", "0x1F4",
                  "--statuses", "1,1,2,30,200", "--result", "255", "--absent", "4"});
    EXPECT_EQ(s.online.polls, 200);
    EXPECT_EQ(s.online.pollMs, 3000);
    EXPECT_EQ(s.online.pause, 50);
    EXPECT_EQ(s.online.firstPause, 500);
    EXPECT_EQ(s.online.statuses, (std::vector<uint8_t>{1, 1, 2, 30, 200}));
    EXPECT_EQ(s.online.result, 255);
    EXPECT_EQ(s.online.absent, std::optional<uint32_t>(4));
    // A new script replaces the whole one.
    s = set({"online", "--result", "9"});
    EXPECT_EQ(s.online.polls, 10);
    EXPECT_TRUE(s.online.statuses.empty());
    EXPECT_EQ(s.online.result, 9);
    EXPECT_FALSE(s.online.absent.has_value());

    s = set({"erase", "--polls", "5", "--poll-ms", "2000", "--done-after", "2"});
    EXPECT_EQ(s.eraseTiming.polls, 5);
    EXPECT_EQ(s.eraseTiming.pollMs, 2000);
    EXPECT_EQ(s.eraseTiming.doneAfter, 2);
    s = set({"boot-loader", "--done-after", "1"});
    EXPECT_EQ(s.bootLoaderTiming.polls, 10);
    EXPECT_EQ(s.bootLoaderTiming.doneAfter, 1);
    EXPECT_EQ(s.bootHeaderTiming.doneAfter, 3);

    EXPECT_EQ(set({"isp", "on"}).modes, emulator::kModeIsp);
    EXPECT_EQ(set({"powerkey", "on"}).modes, emulator::kModeIsp | emulator::kModePowerKey);
    EXPECT_EQ(set({"isp", "off"}).modes, emulator::kModePowerKey);
    uint8_t tag[4] = {};
    set({"calibration", "off"});
    ASSERT_TRUE(emu.ReadMemory("W1", 0x06, 0x1FF0000, tag, 4));
    EXPECT_EQ(std::string(tag, tag + 4), std::string(4, '\xFF'));
    set({"calibration", "on"});
    ASSERT_TRUE(emu.ReadMemory("W1", 0x06, 0x1FF0000, tag, 4));
    EXPECT_EQ(std::string(tag, tag + 4), "QVMP");

    s = set({"step-fault", "wrong-echo", "2", "--subcode", "0x18"});
    EXPECT_EQ(s.stepFault.kind, emulator::StepFault::Kind::WrongEcho);
    EXPECT_EQ(s.stepFault.step, 2);
    EXPECT_EQ(s.stepFault.subCode, 0x18);
    s = set({"step-fault", "never-done"});
    EXPECT_EQ(s.stepFault.kind, emulator::StepFault::Kind::NeverDone);
    EXPECT_EQ(s.stepFault.subCode, -1);
    EXPECT_EQ(set({"step-fault", "none"}).stepFault.kind, emulator::StepFault::Kind::None);

    auto step = MakeCdb(0xF8, 0x18);
    step[6] = 1;
    std::vector<uint8_t> reply(512);
    ASSERT_EQ(emu.Execute("W1", step.data(), Direction::In, reply.data(), 512, 3).kind, Kind::Good);
    const auto r = Tool({"log", "W1"});
    EXPECT_NE(r.out.find("F8 18 00 00 00 00 01 00 00 00 00 00 00 00 51 56 | in | 512 | STEP erase step=1 | "
                         "GOOD transferred=512\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(Tool({"show", "W1"}).out.find("step-operation=0x18\n"), std::string::npos);
}

TEST_F(WriterEmulatorToolTest, BadArgumentsFailWithAMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"plug"},
        {"plug", "../W9"},
        {"plug", "W9", "--hub"},
        {"plug", "W9", "--hub", "70000"},
        {"plug", "W9", "--colour", "red"},
        {"plug", "W9", "--port", "-1"},
        {"plug", "W9", "--offset", "sector"},
        {"plug", "W1"},
        {"unplug", "W9"},
        {"show", "W9"},
        {"set", "W1", "firmware", "0x10000"},
        {"set", "W1", "model", "12abc"},
        {"set", "W1", "offset", "0x"},
        {"set", "W1", "colour", "1"},
        {"set", "W1", "fail", "2", "--sense", "3/0x11"},
        {"set", "W1", "fail", "2", "--sense", "0x10/0/0"},
        {"set", "W1", "firmware", "1", "--opcode", "0xFF"},
        {"dump", "W1", "--mem", "6", "--addr", "0", "--length", "16"},
        {"dump", "W1", "--mem", "0x99", "--addr", "0", "--length", "16", "--out", scratch / "x"},
        {"dump", "W1", "--mem", "3", "--addr", "0", "--length", "16", "--out", scratch / "x"},
        {"log", "W1", "extra"},
        {"set", "W1", "online", "--statuses", "1,x"},
        {"set", "W1", "online", "--statuses", "1,256"},
        {"set", "W1", "online", "--statuses", "1,"},
        {"set", "W1", "online", "--polls", "70000"},
        {"set", "W1", "online", "extra"},
        {"set", "W1", "erase", "--pause", "1"},
        {"set", "W1", "step-fault", "wrong-echo", "4"},
        {"set", "W1", "step-fault", "wrong-echo"},
        {"set", "W1", "step-fault", "sometimes"},
        {"set", "W1", "step-fault", "none", "--subcode", "1"},
        {"set", "W1", "isp", "maybe"},
        {"set", "W1", "powerkey", "on", "--opcode", "1"},
        {"set", "W1", "fail", "1", "--polls", "2"},
        {"set", "W1"},
    };
    for (const auto& args : cases) {
        std::string text;
        for (const auto& a : args) {
            text += a + " ";
        }
        SCOPED_TRACE(text);
        const auto r = Tool(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(emu.List().size(), 1u) << "nothing was plugged";
    emulator::WriterState state;
    ASSERT_TRUE(emu.GetState("W1", state));
    EXPECT_EQ(state.senseFault.count, 0u);
    EXPECT_EQ(state.firmware, 0x0100);
    EXPECT_EQ(state.modes, 0u);
    EXPECT_EQ(state.online.polls, 10);
    EXPECT_TRUE(state.online.statuses.empty());
    EXPECT_EQ(state.eraseTiming.doneAfter, 3);
    EXPECT_EQ(state.stepFault.kind, emulator::StepFault::Kind::None);

    // Without FUSEWRIGHT_EMULATOR and --root there is no root to work on.
    const auto r = fwtest::RunProgram({fwtest::BinDir() + "/writer-emulator", "list"}, scratch.Path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("FUSEWRIGHT_EMULATOR"), std::string::npos);
}

TEST_F(WriterEmulatorToolTest, LegacyBoardsArePluggedListedFaultedAndUnplugged) {
    emulator::LegacyBoards boards(root.Path());
    auto r = Tool({"legacy", "plug", "QV01", "--cdrom", "--product", "USB-GANG-WRITER"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Tool({"legacy", "plug", "QV02", "--identification", "1.00QV-PROD."}).exitCode, 0);
    r = Tool({"legacy", "list"});
    EXPECT_EQ(r.out,
              "QV01\tQUORVAN\tUSB-GANG-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=sg1\n"
              "QV02\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-PROD.\tdisk=sg2\tcdrom=none\n");

    ASSERT_EQ(Tool({"legacy", "set", "QV01", "fail", "2", "--sense", "5/0x24/0", "--opcode", "0xF0",
                    "--subcode", "0"})
                  .exitCode,
              0);
    ASSERT_EQ(Tool({"legacy", "set", "QV01", "transport-error", "1", "--subcode", "0x28"}).exitCode, 0);
    ASSERT_EQ(Tool({"legacy", "set", "QV01", "wrong-answer", "3"}).exitCode, 0);
    ASSERT_EQ(Tool({"legacy", "set", "QV01", "failing-chips", "0x0005"}).exitCode, 0);
    emulator::LegacyBoardState state;
    ASSERT_TRUE(boards.GetState("QV01", state));
    EXPECT_EQ(state.senseFault.count, 2u);
    EXPECT_EQ(state.senseFault.senseKey, 5);
    EXPECT_EQ(state.senseFault.asc, 0x24);
    EXPECT_EQ(state.senseFault.opcode, 0xF0);
    EXPECT_EQ(state.senseFault.subCode, 0);
    EXPECT_EQ(state.transportFault.count, 1u);
    EXPECT_EQ(state.transportFault.opcode, -1);
    EXPECT_EQ(state.transportFault.subCode, 0x28);
    EXPECT_EQ(state.wrongAnswer, 3u);
    EXPECT_EQ(state.failingChips, 0x0005);
    // The table read on the CD-ROM unit meets the fault.
    uint8_t table[512] = {};
    const auto tableRead = MakeCdb(0xF0, 0x00);
    const ScsiOutcome outcome =
        boards.Execute(boards.DevRoot() + "/sg1", tableRead.data(), 16, Direction::In, table, sizeof table);
    EXPECT_EQ(outcome.kind, Kind::CheckCondition);
    EXPECT_EQ(outcome.asc, 0x24);

    const std::vector<std::vector<std::string>> bad = {
        {"legacy"},
        {"legacy", "frobnicate"},
        {"legacy", "plug"},
        {"legacy", "plug", "../QV09"},
        {"legacy", "plug", "QV01"},
        {"legacy", "plug", "QV09", "--identification", "1.00QV-TOOLS+"},
        {"legacy", "plug", "QV09", "--colour", "red"},
        {"legacy", "unplug", "QV09"},
        {"legacy", "list", "extra"},
        {"legacy", "set", "QV09", "wrong-answer", "1"},
        {"legacy", "set", "QV02", "fail", "1", "--sense", "0x10/0/0"},
        {"legacy", "set", "QV02", "wrong-answer", "1", "--opcode", "1"},
        {"legacy", "set", "QV02", "transport-error", "1", "--sense", "5/0x24/0"},
        {"legacy", "set", "QV02", "failing-chips", "0x10000"},
        {"legacy", "set", "QV02", "colour", "1"},
        {"legacy", "set", "QV02", "wrong-answer"},
    };
    for (const auto& args : bad) {
        std::string text;
        for (const auto& a : args) {
            text += a + " ";
        }
        SCOPED_TRACE(text);
        r = Tool(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.empty());
    }
    ASSERT_TRUE(boards.GetState("QV02", state));
    EXPECT_EQ(state.senseFault.count, 0u);
    EXPECT_EQ(state.wrongAnswer, 0u);
    EXPECT_EQ(state.failingChips, 0);

    ASSERT_EQ(Tool({"legacy", "unplug", "QV01"}).exitCode, 0);
    EXPECT_EQ(Tool({"legacy", "list"}).out,
              "QV02\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-PROD.\tdisk=sg2\tcdrom=none\n");
    EXPECT_FALSE(std::filesystem::exists(boards.DevRoot() + "/sg0"));
    EXPECT_FALSE(std::filesystem::exists(boards.DevRoot() + "/sg1"));
    EXPECT_EQ(emu.List().size(), 1u) << "the current writers are apart";
}

// The tool on root as a shell's `ulimit -f` leaves it: no file it writes may grow past bytes, and
// SIGXFSZ has its default action (platform::Spawn starts a program with every signal's), which ends
// a program that does not ignore it. Its output comes through a pipe, which the limit does not
// reach; the limit is this process's own only while the tool runs.
platform::SpawnResult RunToolUnderFileSizeLimit(const std::string& root, std::vector<std::string> args,
                                                rlim_t bytes) {
    args.insert(args.begin(), {fwtest::BinDir() + "/writer-emulator", "--root", root});
    const fwtest::FileSizeLimit limit(bytes);
    return platform::Spawn(args, {.captureOutput = true});
}

// Every path under folder, links not followed, sorted.
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A plug that meets the limit on the size of the files it may write fails with its message and
// clears what it made, a writer's as a legacy board's, instead of the limit's signal ending the tool
// half-way through; the serial can be plugged after.
TEST_F(WriterEmulatorToolTest, APlugThatMeetsTheFileSizeLimitFailsWithItsMessageAndLeavesNothing) {
    // The boards' folders and their lock are made by the first legacy plug.
    ASSERT_EQ(Tool({"legacy", "plug", "LB0"}).exitCode, 0);
    ASSERT_EQ(Tool({"legacy", "unplug", "LB0"}).exitCode, 0);
    const std::vector<std::string> before = Tree(root.Path());
    const emulator::LegacyBoards boards(root.Path());
    // The second legacy plug's units fit, its state does not.
    const struct {
        std::vector<std::string> args;
        rlim_t limit;
        std::string message;
    } cases[] = {
        {{"plug", "W2"}, 1 << 20, "cannot create the memories in "},  // its flash file is larger
        {{"legacy", "plug", "LB1", "--cdrom"}, 0, "cannot make the units of LB1"},
        {{"legacy", "plug", "LB1", "--cdrom"}, 64, "cannot write " + boards.BoardFolder("LB1") + "/state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " under " + std::to_string(c.limit) + " bytes");
        const platform::SpawnResult r = RunToolUnderFileSizeLimit(root.Path(), c.args, c.limit);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.exitCode, 1) << "the plug did not fail as a plug fails";
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(Tree(root.Path()), before) << "the plug left something";
    }
    auto r = Tool({"plug", "W2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = Tool({"legacy", "plug", "LB1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tool({"legacy", "list"}).out,
              "LB1\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n");
}

// A folder at a serial without a state file (what a killed legacy plug left, or what an older
// writer plug left) is unplugged with a success that says what went, and the list is as before.
TEST_F(WriterEmulatorToolTest, AnUnplugOfWhatAKilledPlugLeftSucceedsAndSaysSo) {
    ASSERT_EQ(Tool({"legacy", "plug", "LB0"}).exitCode, 0);
    const emulator::LegacyBoards boards(root.Path());
    const std::string writersBefore = Tool({"list"}).out;
    const struct {
        std::vector<std::string> unplug;
        std::string folder;
        std::string said;
    } cases[] = {
        {{"legacy", "unplug", "LB1"},
         boards.BoardFolder("LB1"),
         "legacy board LB1 was not wholly plugged: what its plug left is removed\n"},
        {{"unplug", "QV0009"},
         root / "QV0009",
         "writer QV0009 was not wholly plugged: what its plug left is removed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(::mkdir(c.folder.c_str(), 0755), 0);
        const auto r = Tool(c.unplug);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.said);
        EXPECT_FALSE(std::filesystem::exists(c.folder));
        EXPECT_EQ(Tool({"legacy", "list"}).out,
                  "LB0\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n");
        EXPECT_EQ(Tool({"list"}).out, writersBefore);
    }
}

// A plug over a folder that a killed plug left at the serial (one without a state) is no plug of a
// plugged serial: it clears that folder and plugs.
TEST_F(WriterEmulatorToolTest, APlugOverWhatAKilledPlugLeftPlugs) {
    const emulator::LegacyBoards boards(root.Path());
    ASSERT_EQ(Tool({"legacy", "plug", "LB0"}).exitCode, 0);
    const struct {
        std::vector<std::string> plug;
        std::string folder;
        std::vector<std::string> list;
        std::string listed;
    } cases[] = {
        {{"plug", "QV0009"},
         root / "QV0009",
         {"list"},
         "QV0009\tQUORVAN\tUSB-MSDC_DISK_A\thub=1\tport=1\tpresent\n"
         "W1\tQUORVAN\tUSB-MSDC_DISK_A\thub=1\tport=1\tpresent\n"},
        {{"legacy", "plug", "LB1"},
         boards.BoardFolder("LB1"),
         {"legacy", "list"},
         "LB0\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n"
         "LB1\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg1\tcdrom=none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(::mkdir(c.folder.c_str(), 0755), 0);
        const auto r = Tool(c.plug);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Tool(c.list).out, c.listed);
    }
}

// A folder among the boards without a state (what a plug that was killed early left, or any empty
// folder) is no board and no failure: the list passes over it, as the writers' list does, and the
// next plug clears it.
TEST_F(WriterEmulatorToolTest, TheLegacyListPassesOverFoldersWithoutAState) {
    const emulator::LegacyBoards boards(root.Path());
    ASSERT_EQ(Tool({"legacy", "plug", "LB0"}).exitCode, 0);
    for (const char* name : {"LB9", "notes"}) {
        ASSERT_EQ(::mkdir(boards.BoardFolder(name).c_str(), 0755), 0);
    }
    const std::string listed = "LB0\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n";
    auto r = Tool({"legacy", "list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, listed);
    r = Tool({"legacy", "plug", "LB1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fwtest::FolderEntries(boards.Folder() + "/boards"), (std::vector<std::string>{"LB0", "LB1"}));
}

// A link in the place of a writer's or a board's folder, into another root's writer or board, is
// never followed and never taken for absence: the list prints the others and fails naming the link,
// and the programs' enumeration gives every other writer. A plain file there is no writer or board,
// but no absence of one to the list either: it is named as an entry the list cannot read.
TEST_F(WriterEmulatorToolTest, ALinkOrAFileInThePlaceOfAWritersOrABoardsFolderIsNamedBesideTheOthers) {
    const fwtest::TestFolder other;
    Emulator otherEmu(other.Path());
    const emulator::LegacyBoards otherBoards(other.Path());
    const emulator::LegacyBoards boards(root.Path());
    ASSERT_EQ(Tool({"plug", "W3"}).exitCode, 0);
    for (const char* serial : {"LB0", "LB3"}) {
        ASSERT_EQ(Tool({"legacy", "plug", serial}).exitCode, 0);
    }
    ASSERT_TRUE(otherEmu.Plug({.serial = "W5", .hub = 7}));
    ASSERT_EQ(RunTool(other.Path(), scratch.Path(), {"legacy", "plug", "LB5"}).exitCode, 0);
    const std::string writers =
        "W1\tQUORVAN\tUSB-MSDC_DISK_A\thub=1\tport=1\tpresent\n"
        "W3\tQUORVAN\tUSB-MSDC_DISK_A\thub=1\tport=1\tpresent\n";
    const std::string legacy =
        "LB0\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n"
        "LB3\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg1\tcdrom=none\n";
    const struct {
        std::vector<std::string> list;
        std::string entry;
        std::string target;  // a link's; empty for a file
        std::string listed;
    } cases[] = {
        {{"list"}, root / "W2", otherEmu.FolderOf("W5"), writers},
        {{"legacy", "list"}, boards.BoardFolder("LB2"), otherBoards.BoardFolder("LB5"), legacy},
        {{"list"}, root / "W4", "", writers},
        {{"legacy", "list"}, boards.BoardFolder("LB4"), "", legacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        if (c.target.empty()) {
            fwtest::WriteFile(c.entry, "no folder\n");
        } else {
            ASSERT_EQ(::symlink(c.target.c_str(), c.entry.c_str()), 0) << std::strerror(errno);
        }
        const auto r = Tool(c.list);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.listed);
        EXPECT_NE(r.err.find(c.target.empty() ? "cannot read " + c.entry + ": it is no folder"
                                              : c.entry + " is a symbolic link, which is not followed"),
                  std::string::npos)
            << r.err;
    }
    std::vector<std::string> enumerated;
    for (const emulator::WriterIdentity& w : emu.Enumerate()) {
        enumerated.push_back(w.serial);
    }
    EXPECT_EQ(enumerated, (std::vector<std::string>{"W1", "W3"}));
    // A plug beside them takes neither for a board, nor what the others hold.
    const auto r = Tool({"legacy", "plug", "LB6"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tool({"legacy", "list"}).out,
              legacy + "LB6\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg2\tcdrom=none\n");
}

// On a file system that keeps a removed file while someone holds it open (FUSE), a legacy board whose
// state file another process holds is unplugged and plugged again, as a writer is.
TEST(WriterEmulatorToolFuse, ALegacyBoardWhoseStateIsHeldIsUnpluggedAndPluggedAgain) {
    const fwtest::FuseFolder fuse;
    if (fuse.Path().empty())
        GTEST_SKIP() << fuse.Why();
    const fwtest::TestFolder scratch;
    const auto tool = [&](std::vector<std::string> args) {
        return RunTool(fuse.Path(), scratch.Path(), std::move(args));
    };
    fwtest::ProcessResult r = tool({"legacy", "plug", "QV01"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const emulator::LegacyBoards boards(fuse.Path());
    const base::ScopedFd held(::open((boards.BoardFolder("QV01") + "/state").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.Valid()) << std::strerror(errno);
    r = tool({"legacy", "unplug", "QV01"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = tool({"legacy", "plug", "QV01"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tool({"legacy", "list"}).out,
              "QV01\tQUORVAN\tUSB-ALL-WRITER\t1.00QV-TOOLS\tdisk=sg0\tcdrom=none\n");
}

}  // namespace

TEST_F(WriterEmulatorToolTest, ProgramRunsChipsInStandaloneModeUntilTheLimitIsUsedUp) {
    auto r = Tool({"program", "W1", "1"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("holds no download"), std::string::npos) << r.err;

    fwtest::StoreDownload(emu, "W1", 2);
    r = Tool({"program", "W1", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "chip 1: serial 1234\nprograms-left=1\n");
    std::vector<uint8_t> bitmap(1);
    ASSERT_TRUE(emu.ReadMemory("W1", 0x83, 256, bitmap.data(), 1));
    EXPECT_EQ(bitmap[0], 0x01) << "the highest set bit is cleared";
    r = Tool({"program", "W1", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "chip 1: serial 5678\nprograms-left=0\n");
}
