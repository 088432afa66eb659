// The updater's start: refused without a registered updater, started with its argument vector
// and its output going to nothing, and not started twice in one slot.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/common/OnlineUpdater.h"
#include "fusewright_mp/ProcessManager.h"
#include "platform/Registry.h"
#include "platform/Spawn.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(ProcessManager, StartsTheRegisteredUpdaterOnce) {
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    C_ProcessManager manager;
    EXPECT_EQ(LaunchOnlineUpdate(false, ""), 0);
    EXPECT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", false), 0) << "nothing registered";
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text,
              "Sorry! Q+ Online Updater Installer is not installed yet!\nPlease install Q+ Online Updater "
              "Installer located in [ProgramFilesFolder]\\Quorvane\\Q+ Online Updater Installer and try again!");

    // An updater that writes a lot (nobody reads it) and records its arguments.
    fwtest::TestFolder folder("mp-updater");
    const std::string updater = folder / "updater";
    const std::string record = folder / "args.txt";
    const auto writeUpdater = [&](const char* end) {
        fwtest::WriteFile(
            updater, "#!/bin/sh\nhead -c 200000 /dev/zero\nprintf '%s|' \"$@\" > '" + record + "'\n" + end);
        std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
    };
    writeUpdater("");
    ASSERT_TRUE(platform::RegSetString(platform::Hive::LocalMachine, engine::kOnlineUpdateKey,
                                       engine::kOnlineUpdateValue, updater));
    // It runs with the program's rights: a file others may change is not started.
    std::filesystem::permissions(updater,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_write);
    EXPECT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 0);
    EXPECT_EQ(ui.Messages().back().text, "Online udpate - Process failure!!!");
    EXPECT_EQ(manager.Slot(false).pid, 0);

    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
    ASSERT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 1);
    int pid = manager.Slot(false).pid;
    ASSERT_GT(pid, 0);
    // The child got past its chatty output and ended.
    int exitCode = -1;
    while (platform::PollChild(pid, exitCode) == platform::ChildState::Running) {
        std::this_thread::yield();
    }
    EXPECT_EQ(exitCode, 0);
    std::string version;
    ASSERT_TRUE(C_ProcessManager::GetOwnVersionText(version));
    EXPECT_EQ(fwtest::ReadFile(record).value_or(""), "FusewrightMP|" + version + "|0|");

    // While the slot's child still runs, it is not started again.
    writeUpdater("exec sleep 30\n");
    ASSERT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 1);
    pid = manager.Slot(false).pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 1);
    EXPECT_EQ(manager.Slot(false).pid, pid) << "still running: not started again";
    EXPECT_EQ(ui.Messages().back().text, "Online udpate is already on going!");
    kill(pid, SIGTERM);
    while (platform::PollChild(pid, exitCode) == platform::ChildState::Running) {
        std::this_thread::yield();
    }
    platform::RegDeleteValue(platform::Hive::LocalMachine, engine::kOnlineUpdateKey,
                             engine::kOnlineUpdateValue);
}

}  // namespace
