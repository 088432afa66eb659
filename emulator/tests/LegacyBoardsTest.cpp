// The emulated legacy boards through their library API: what a plug that was killed leaves, and a
// link in the place of a folder of the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "emulator/CommandLog.h"
#include "emulator/LegacyBoards.h"
#include "emulator/tests/BoundedChild.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::Direction;
using emulator::LegacyBoards;
using emulator::LegacyBoardState;
using emulator::ScsiOutcome;

// A board command block: sub-code, bytes 2 on as given, the tag of the board's own commands.
std::array<uint8_t, 16> BoardCommand(uint8_t sub, std::initializer_list<uint8_t> from2 = {}) {
    std::array<uint8_t, 16> block{0xFD, sub};
    std::copy(from2.begin(), from2.end(), block.begin() + 2);
    block[14] = 'Q';
    block[15] = 'V';
    return block;
}

// The command on the disk unit of the board that was plugged first (sg0).
ScsiOutcome OnFirstBoard(LegacyBoards& boards, const std::array<uint8_t, 16>& block,
                         Direction direction = Direction::None, uint8_t* data = nullptr,
                         uint32_t length = 0) {
    return boards.Execute(boards.DevRoot() + "/sg0", block.data(), 16, direction, data, length);
}

std::vector<int> SenseOf(const ScsiOutcome& outcome) {
    return {outcome.senseKey, outcome.asc, outcome.ascq};
}

// The setting block that enables the chips of the mask.
void EnableChips(LegacyBoards& boards, const std::string& serial, uint16_t chips) {
    uint8_t setting[512] = {};
    base::StoreLe16(setting, chips);
    std::string error;
    ASSERT_TRUE(
        boards.WriteMemory(serial, emulator::LegacyArea::Setting, 0, 0, setting, sizeof setting, &error))
        << error;
}

// The unit nodes whose file names the serial ("sg0", ...).
std::vector<std::string> NodesNaming(const LegacyBoards& boards, const std::string& serial) {
    std::vector<std::string> nodes;
    for (const std::string& name : fwtest::FolderEntries(boards.DevRoot())) {
        const auto text = fwtest::ReadFile(boards.DevRoot() + "/" + name);
        if (text && text->starts_with(serial + "\n"))
            nodes.push_back(name);
    }
    return nodes;
}

// What a legacy plug that was killed leaves: the board's folder without a state file (killed after
// it made the folder), with the board's units beside it (killed as it saved the state). A plug runs
// wholly under the boards' lock, so such a folder is no plug in progress: an unplug removes it with
// the units that name its serial, and a plug replaces it, so that the serial is plugged again with
// one unit, on the lowest free node, and nothing of the units it had is left in the tree.
TEST(LegacyBoardsTest, WhatAKilledPlugLeftIsRemovedByAnUnplugAndReplacedByAPlug) {
    const struct {
        const char* name;
        bool unitsLeft;
        bool unplugFirst;
    } cases[] = {
        {"a folder, then an unplug and a plug", false, true},
        {"a folder, then a plug", false, false},
        {"a folder and units, then an unplug and a plug", true, true},
        {"a folder and units, then a plug", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fwtest::TestFolder root;
        LegacyBoards boards(root.Path());
        std::string error;
        if (c.unitsLeft) {
            // LB1's units are sg0 and sg1, LB2's sg2.
            ASSERT_TRUE(boards.Plug({.serial = "LB1", .cdrom = true}, &error)) << error;
            ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;
            ASSERT_EQ(::unlink((boards.BoardFolder("LB1") + "/state").c_str()), 0);
        } else {
            ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;
            ASSERT_EQ(::mkdir(boards.BoardFolder("LB1").c_str(), 0755), 0);
        }
        ASSERT_EQ(boards.List().size(), 1u);
        if (c.unplugFirst) {
            bool deadPlug = false;
            EXPECT_TRUE(boards.Unplug("LB1", &deadPlug));
            EXPECT_TRUE(deadPlug);
            EXPECT_FALSE(std::filesystem::exists(boards.BoardFolder("LB1")));
            EXPECT_TRUE(NodesNaming(boards, "LB1").empty());
        }
        ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
        LegacyBoardState state;
        ASSERT_TRUE(boards.GetState("LB1", state));
        const int node = c.unitsLeft ? 0 : 1;
        EXPECT_EQ(state.diskSg, node);
        EXPECT_EQ(NodesNaming(boards, "LB1"), std::vector<std::string>{"sg" + std::to_string(node)});
        const std::vector<std::string> units =
            c.unitsLeft ? std::vector<std::string>{"sg0", "sg2"} : std::vector<std::string>{"sg0", "sg1"};
        EXPECT_EQ(fwtest::FolderEntries(boards.DevRoot()), units);
        EXPECT_EQ(fwtest::FolderEntries(boards.SysfsRoot() + "/class/scsi_generic"), units);
        EXPECT_EQ(fwtest::FolderEntries(boards.SysfsRoot() + "/devices/legacy-usb").size(), 2u);
        EXPECT_EQ(boards.List().size(), 2u);
    }
}

}  // namespace

// What a sweep (here the plug of LB2) takes for what a killed operation left: every node and unit
// that no board's state lists as what they say. A node or unit that names another board or unit
// than its number's goes, though a state lists that number. An entry of the boards' folder that is
// no folder is no board: it stays as it is and stops no sweep. LB0's other units stay.
TEST(LegacyBoardsTest, ASweepJudgesNodesAndUnitsByWhatTheySayAndPassesOverFilesAmongTheBoards) {
    const struct {
        const char* what;
        std::string file;  // relative to the boards' base folder
        std::string text;
        std::string gone;  // the node or unit that must go, relative to the base folder
        bool strayFile;    // a file "notes" among the boards' folders
    } cases[] = {
        {"a node that names another board", "dev/sg0", "LB7\n0\n", "dev/sg0", false},
        {"a node that names the other unit", "dev/sg1", "LB0\n0\n", "dev/sg1", false},
        {"a unit that names another board", "sys/devices/legacy-usb/1-0/serial", "LB7\n",
         "sys/devices/legacy-usb/1-0", false},
        {"a node no state lists, beside a file among the boards", "dev/sg7", "LB1\n0\n", "dev/sg7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fwtest::TestFolder root;
        LegacyBoards boards(root.Path());
        std::string error;
        ASSERT_TRUE(boards.Plug({.serial = "LB0", .cdrom = true}, &error)) << error;
        if (c.strayFile) {
            fwtest::WriteFile(boards.Folder() + "/boards/notes", "not a board\n");
        }
        fwtest::WriteFile(boards.Folder() + "/" + c.file, c.text);
        ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;
        struct stat st {};
        EXPECT_NE(::lstat((boards.Folder() + "/" + c.gone).c_str(), &st), 0) << c.gone << " stayed";
        std::vector<std::string> kept;
        for (const std::string node : {"sg0", "sg1"}) {
            if (c.gone != "dev/" + node) {
                kept.push_back(node);
            }
        }
        EXPECT_EQ(NodesNaming(boards, "LB0"), kept);
        EXPECT_EQ(NodesNaming(boards, "LB2"), std::vector<std::string>{"sg2"});
        if (c.strayFile) {
            EXPECT_EQ(fwtest::ReadFile(boards.Folder() + "/boards/notes"), "not a board\n");
        }
    }
}

// A command reaches a board only through a node its state lists for that unit: a node file that
// names the board elsewhere, or names the other unit, reaches nothing.
TEST(LegacyBoardsTest, ACommandThroughANodeTheBoardsStateDoesNotListReachesNothing) {
    const fwtest::TestFolder root;
    LegacyBoards boards(root.Path());
    std::string error;
    ASSERT_TRUE(boards.Plug({.serial = "LB0"}, &error)) << error;
    const uint8_t testUnitReady[6] = {};
    const struct {
        const char* node;
        const char* text;
    } cases[] = {{"sg5", "LB0\n0\n"}, {"sg0", "LB0\n1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        fwtest::WriteFile(boards.DevRoot() + "/" + c.node, c.text);
        ASSERT_TRUE(boards.ClearLog("LB0"));
        const emulator::ScsiOutcome o = boards.Execute(boards.DevRoot() + "/" + c.node, testUnitReady, 6,
                                                       emulator::Direction::None, nullptr, 0);
        EXPECT_EQ(o.kind, emulator::ScsiOutcome::Kind::TransportError);
        EXPECT_EQ(boards.ReadLog("LB0").size(), 0u);
    }
    fwtest::WriteFile(boards.DevRoot() + "/sg0", "LB0\n0\n");
    EXPECT_EQ(
        boards.Execute(boards.DevRoot() + "/sg0", testUnitReady, 6, emulator::Direction::None, nullptr, 0)
            .kind,
        emulator::ScsiOutcome::Kind::Good);
}

namespace {

// Every entry under folder, links not followed, with what it is: a file's bytes, a link's target.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[path] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[path] = "file " + fwtest::ReadFile(entry.path()).value_or("(unreadable)");
        } else {
            entries[path] = "folder";
        }
    }
    return entries;
}

}  // namespace

// Root B's folder of the tree is a link to the same folder of root A. What B's boards do (a plug, an
// unplug, a list, a setting, a command to B's node sg0) never reaches A: each operation that uses
// that folder fails naming the link, and A keeps every entry with what it holds. In A, LB1 is on sg0
// and LB0 on sg1 and sg2; in B, LB1 is on sg0.
TEST(LegacyBoardsTest, ALinkInThePlaceOfAFolderOfTheTreeLeadsNowhere) {
    enum class Operation { Plug, Unplug, List, Set, Command };
    const char* const names[] = {"plug", "unplug", "list", "set", "command"};
    const struct {
        Operation operation;
        const char* folder;            // the link's place inside the boards' folder ("" for that folder)
        const char* target = nullptr;  // where in A's boards' folder it leads, where not the same place
    } cases[] = {
        {Operation::Plug, ""},
        {Operation::Plug, "boards"},
        {Operation::Plug, "dev"},
        {Operation::Plug, "sys"},
        {Operation::Plug, "sys/class"},
        {Operation::Plug, "sys/class/scsi_generic"},
        {Operation::Plug, "sys/devices"},
        {Operation::Plug, "sys/devices/legacy-usb"},
        {Operation::Plug, "boards/LB7", "boards/LB1"},
        {Operation::Unplug, ""},
        {Operation::Unplug, "boards"},
        {Operation::Unplug, "dev"},
        {Operation::Unplug, "sys"},
        {Operation::Unplug, "sys/class"},
        {Operation::Unplug, "sys/class/scsi_generic"},
        {Operation::Unplug, "sys/devices"},
        {Operation::Unplug, "sys/devices/legacy-usb"},
        {Operation::Unplug, "boards/LB1"},
        {Operation::List, ""},
        {Operation::List, "boards"},
        {Operation::Set, ""},
        {Operation::Set, "boards"},
        {Operation::Set, "boards/LB1"},
        {Operation::Command, ""},
        {Operation::Command, "boards"},
        {Operation::Command, "boards/LB1"},
    };
    for (const auto& c : cases) {
        const fwtest::TestFolder a;
        const fwtest::TestFolder b;
        LegacyBoards inA(a.Path());
        LegacyBoards inB(b.Path());
        std::string error;
        ASSERT_TRUE(inA.Plug({.serial = "LB1"}, &error)) << error;
        ASSERT_TRUE(inA.Plug({.serial = "LB0", .cdrom = true}, &error)) << error;
        ASSERT_TRUE(inB.Plug({.serial = "LB1"}, &error)) << error;
        const std::string inside = c.folder[0] == '\0' ? "" : std::string("/") + c.folder;
        const std::string link = inB.Folder() + inside;
        SCOPED_TRACE(testing::Message()
                     << names[static_cast<int>(c.operation)] << " beside a link at " << link);
        std::filesystem::remove_all(link);
        const std::string target = c.target ? std::string("/") + c.target : inside;
        ASSERT_EQ(::symlink((inA.Folder() + target).c_str(), link.c_str()), 0);
        const auto before = Contents(a.Path());
        error.clear();
        bool done = false;
        switch (c.operation) {
            case Operation::Plug:
                done = inB.Plug({.serial = "LB7"}, &error);
                break;
            case Operation::Unplug:
                done = inB.Unplug("LB1", nullptr, &error);
                break;
            case Operation::List:
                done = inB.List(&error).empty() && error.empty();
                break;
            case Operation::Set:
                done = inB.Change(
                    "LB1", [](LegacyBoardState& s) { s.wrongAnswer = 3; }, &error);
                break;
            case Operation::Command: {
                const uint8_t testUnitReady[6] = {};
                done = inB.Execute(inB.DevRoot() + "/sg0", testUnitReady, 6, emulator::Direction::None,
                                   nullptr, 0)
                           .kind != emulator::ScsiOutcome::Kind::TransportError;
                break;
            }
        }
        EXPECT_FALSE(done);
        if (c.operation != Operation::Command) {  // (a command's transport error says nothing)
            EXPECT_NE(error.find(link + " is a symbolic link, which is not followed"), std::string::npos)
                << error;
        }
        EXPECT_EQ(Contents(a.Path()), before);
    }
}

namespace {

// Each board command whose range the block names, with the largest range it can name, answers at
// once within 1 GiB of memory: what an access outside its memory answers (05/21/00 where the range
// is outside the memory it reads first, every enabled chip failed where only the chips' memory
// cannot hold it), never sizing a buffer from the range before it is checked. Chips 0 and 1 are
// enabled; the status block then reports them failed.
TEST(LegacyBoardsTest, ACommandWithTheLargestRangeItCanNameIsAnsweredWithinItsMemory) {
    const std::vector<int> outOfRange = {0x05, 0x21, 0x00};
    const std::vector<int> chipsFailed = {0x0F, 0xFF, 0x00};
    constexpr uint8_t kAll = 0xFF;
    // The largest sector count of a comparison that still fits the SD storage (2 GiB).
    constexpr uint8_t kSdSectorsHigh = 0x40;
    const struct {
        const char* what;
        std::array<uint8_t, 16> block;
        std::vector<int> sense;
    } cases[] = {
        {"info program", BoardCommand(0x34, {0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}), outOfRange},
        {"quick blank", BoardCommand(0x35, {0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}), chipsFailed},
        {"quick verify", BoardCommand(0x36, {0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}), outOfRange},
        {"quick verify of the whole SD", BoardCommand(0x36, {0, 0, 0, 0, 0, 0x80, 0, 0, 0}), chipsFailed},
        {"OTP program", BoardCommand(0x37, {0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}), outOfRange},
        {"OTP program of the whole SD", BoardCommand(0x37, {0, 0, 0, 0, 0, 0x80, 0, 0, 0}), chipsFailed},
        {"info erase", BoardCommand(0x3B, {0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}), chipsFailed},
        {"OTP with SD", BoardCommand(0xF6, {0, 0, 0, 0, 0, kAll, kAll, kAll}), outOfRange},
        {"OTP with the whole SD", BoardCommand(0xF6, {0, 0, 0, 0, 0, kSdSectorsHigh, 0, 0}), chipsFailed},
        {"SD with SPI", BoardCommand(0xFC, {0, 0, 0, 0, 0, kAll, kAll, kAll}), outOfRange},
        {"the whole SD with SPI", BoardCommand(0xFC, {0, 0, 0, 0, 0, kSdSectorsHigh, 0, 0}), outOfRange},
    };
    const fwtest::TestFolder root;
    LegacyBoards boards(root.Path());
    std::string error;
    ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
    EnableChips(boards, "LB1", 0x0003);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root.Path();
        const int exit = emutest::InBoundedChild([&] {
            LegacyBoards child(folder);
            const ScsiOutcome outcome = OnFirstBoard(child, c.block);
            EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::CheckCondition);
            EXPECT_EQ(SenseOf(outcome), c.sense);
            LegacyBoardState state;
            ASSERT_TRUE(child.GetState("LB1", state));
            if (c.sense == chipsFailed) {
                EXPECT_EQ(state.failedMask, 0x0003);
            }
        });
        EXPECT_EQ(exit, 0) << "the command ran out of memory or waited";
    }
}

// A board command whose state cannot be saved (a folder in the place of the new state) answers
// CHECK 04/44/00, its log line naming the state file, and the board stays as it was: the LED it
// was to switch on stays off.
TEST(LegacyBoardsTest, ACommandWhoseStateCannotBeSavedAnswersAFailureNamingTheStateFile) {
    const fwtest::TestFolder root;
    LegacyBoards boards(root.Path());
    std::string error;
    ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
    const std::string stateNew = boards.BoardFolder("LB1") + "/state.new";
    ASSERT_EQ(::mkdir(stateNew.c_str(), 0755), 0);
    const ScsiOutcome outcome = OnFirstBoard(boards, BoardCommand(0x00));
    EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::CheckCondition);
    EXPECT_EQ(SenseOf(outcome), (std::vector<int>{0x04, 0x44, 0x00}));
    const std::vector<emulator::LogEntry> log = boards.ReadLog("LB1");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().note, "cannot write " + stateNew + ": it is a folder, not a regular file");
    EXPECT_EQ(SenseOf(log.back().outcome), (std::vector<int>{0x04, 0x44, 0x00}));
    LegacyBoardState state;
    ASSERT_TRUE(boards.GetState("LB1", state));
    EXPECT_EQ(state.led, 0);
    EXPECT_EQ(state.sequence, 0u);
    // With the state saved again, the command is done.
    ASSERT_EQ(::rmdir(stateNew.c_str()), 0);
    EXPECT_EQ(OnFirstBoard(boards, BoardCommand(0x00)).kind, ScsiOutcome::Kind::Good);
    ASSERT_TRUE(boards.GetState("LB1", state));
    EXPECT_EQ(state.led, 1);
}

// A command that fails keeps in the state it saves what the programs read after it: the failed
// chips the status block reports, the sequence number, what is left of an injected fault.
TEST(LegacyBoardsTest, ACommandThatFailsKeepsTheFailedChipsTheSequenceAndTheFaultsLeft) {
    const fwtest::TestFolder root;
    LegacyBoards boards(root.Path());
    std::string error;
    ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
    EnableChips(boards, "LB1", 0x0003);
    ASSERT_TRUE(boards.Change("LB1", [](LegacyBoardState& s) {
        s.failingChips = 0x0002;
        s.checkOnAnyFailedChip = true;
        s.senseFault = {.count = 2, .senseKey = 0x02, .asc = 0x3A, .opcode = 0xFD, .subCode = 0x00};
    }));
    // A blank check that chip 1 fails, then the LED command that the fault fails.
    EXPECT_EQ(SenseOf(OnFirstBoard(boards, BoardCommand(0x35, {0, 0, 0, 0, 0, 0, 0, 2, 0}))),
              (std::vector<int>{0x0F, 0xFF, 0x00}));
    EXPECT_EQ(SenseOf(OnFirstBoard(boards, BoardCommand(0x00))), (std::vector<int>{0x02, 0x3A, 0x00}));
    uint8_t status[512] = {};
    EXPECT_EQ(OnFirstBoard(boards, BoardCommand(0x02), Direction::In, status, sizeof status).kind,
              ScsiOutcome::Kind::Good);
    EXPECT_EQ(base::LoadLe16(status + 4), 0x0002) << "the failed chips";
    LegacyBoardState state;
    ASSERT_TRUE(boards.GetState("LB1", state));
    EXPECT_EQ(state.sequence, 3u);
    EXPECT_EQ(state.senseFault.count, 1u);
    EXPECT_EQ(state.failedMask, 0x0002);
}

// A link in the place of a board's folder, or a board whose state cannot be read, may be a board:
// the plugs and unplugs of the others keep its nodes, units and numbers, so that with its folder
// back it is reached as before, and no other board takes its node.
TEST(LegacyBoardsTest, TheSweepKeepsWhatABoardBehindALinkOrAnUnreadableStateHolds) {
    enum class Hidden { Link, UnreadableState };
    for (const Hidden hidden : {Hidden::Link, Hidden::UnreadableState}) {
        SCOPED_TRACE(hidden == Hidden::Link ? "a link in its place" : "its state unreadable");
        const fwtest::TestFolder root;
        const fwtest::TestFolder aside;
        LegacyBoards boards(root.Path());
        std::string error;
        ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;  // sg0
        ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;  // sg1
        const std::string folder = boards.BoardFolder("LB1");
        const std::string moved = aside / "LB1";
        const std::string state = folder + "/state";
        if (hidden == Hidden::Link) {
            ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
            ASSERT_EQ(::symlink(moved.c_str(), folder.c_str()), 0);
        } else {
            // A folder in the state's place: no state that can be read, and no absence of one.
            ASSERT_EQ(::rename(state.c_str(), moved.c_str()), 0);
            ASSERT_EQ(::mkdir(state.c_str(), 0755), 0);
        }
        EXPECT_TRUE(boards.Unplug("LB2", nullptr, &error)) << error;
        EXPECT_TRUE(boards.Plug({.serial = "LB7"}, &error)) << error;
        EXPECT_EQ(NodesNaming(boards, "LB1"), std::vector<std::string>{"sg0"});
        if (hidden == Hidden::Link) {
            ASSERT_EQ(::unlink(folder.c_str()), 0);
            ASSERT_EQ(::rename(moved.c_str(), folder.c_str()), 0);
        } else {
            ASSERT_EQ(::rmdir(state.c_str()), 0);
            ASSERT_EQ(::rename(moved.c_str(), state.c_str()), 0);
        }
        std::map<std::string, int> disks;
        for (const LegacyBoardState& board : boards.List()) {
            disks[board.serial] = board.diskSg;
        }
        EXPECT_EQ(disks, (std::map<std::string, int>{{"LB1", 0}, {"LB7", 1}}));
        EXPECT_EQ(fwtest::FolderEntries(boards.SysfsRoot() + "/class/scsi_generic"),
                  (std::vector<std::string>{"sg0", "sg1"}));
        ASSERT_TRUE(boards.ClearLog("LB1"));
        EXPECT_EQ(OnFirstBoard(boards, BoardCommand(0x00)).kind, ScsiOutcome::Kind::Good);
        EXPECT_EQ(boards.ReadLog("LB1").size(), 1u) << "LB1 is not reached on its node";
    }
}

}  // namespace
