// The updater's start: refused without a registered updater, started with its argument vector
// and its output going to nothing, and not started twice in one slot.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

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

    // An updater that writes a lot and records its arguments, then waits for its input to end.
    fwtest::TestFolder folder("mp-updater");
    const std::string updater = folder / "updater";
    const std::string record = folder / "args.txt";
    fwtest::WriteFile(updater, "#!/bin/sh\nhead -c 200000 /dev/zero\nprintf '%s|' \"$@\" > '" + record +
                                   ".part' && mv '" + record + ".part' '" + record + "'\nexec sleep 30\n");
    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
    ASSERT_TRUE(platform::RegSetString(platform::Hive::LocalMachine, kOnlineUpdateKey, kOnlineUpdateValue, updater));
    ASSERT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 1);
    const int pid = manager.Slot(false).pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(manager.StartOnlineUpdate(false, "FusewrightMP", true), 1);
    EXPECT_EQ(manager.Slot(false).pid, pid) << "still running: not started again";
    EXPECT_EQ(ui.Messages().back().text, "Online udpate is already on going!");

    // The child got past its chatty output (nobody reads it) and wrote its arguments.
    int exitCode = 0;
    std::string args;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (args.empty() && std::chrono::steady_clock::now() < until) {
        args = fwtest::ReadFile(record).value_or("");
        std::this_thread::yield();
    }
    std::string version;
    ASSERT_TRUE(C_ProcessManager::GetOwnVersionText(version));
    EXPECT_EQ(args, "FusewrightMP|" + version + "|0|");
    kill(pid, SIGTERM);
    while (platform::PollChild(pid, exitCode) == platform::ChildState::Running) {
        std::this_thread::yield();
    }
    platform::RegDeleteValue(platform::Hive::LocalMachine, kOnlineUpdateKey, kOnlineUpdateValue);
}

}  // namespace
