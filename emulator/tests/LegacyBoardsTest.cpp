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
