// The emulated legacy boards through their library API: what a plug that was killed leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/LegacyBoards.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::LegacyBoards;
using emulator::LegacyBoardState;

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
