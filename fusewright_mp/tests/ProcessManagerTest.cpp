// The updater's start: refused without a registered updater or with one that someone but root may
// change, started with its argument vector and its output going to nothing, and not started twice
// in one slot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/OnlineUpdater.h"
#include "fusewright_mp/ProcessManager.h"
#include "platform/ProgramSafety.h"
#include "platform/Registry.h"
#include "platform/Spawn.h"
#include "platform/testing/Files.h"
#include "platform/testing/OtherUser.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

class ProcessManager : public ::testing::Test {
protected:
    void TearDown() override {
        platform::RegDeleteValue(platform::Hive::LocalMachine, engine::kOnlineUpdateKey,
                                 engine::kOnlineUpdateValue);
    }

    static bool Register(const std::string& updater) {
        return platform::RegSetString(platform::Hive::LocalMachine, engine::kOnlineUpdateKey,
                                      engine::kOnlineUpdateValue, updater);
    }

    // Waits for the child to end and gives its exit code; -1 when it still runs after a minute (an
    // updater whose output nobody reads would stop there).
    static int ExitCodeOf(int pid) {
        int exitCode = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (platform::PollChild(pid, exitCode) == platform::ChildState::Running) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::yield();
        }
        return exitCode;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages())
            texts.push_back(message.text);
        return texts;
    }

    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
    C_ProcessManager manager_;
    fwtest::TestFolder folder_{"mp-updater"};
};

TEST_F(ProcessManager, RefusesAMissingOrChangeableUpdater) {
    EXPECT_EQ(LaunchOnlineUpdate(false, ""), 0);
    EXPECT_EQ(manager_.StartOnlineUpdate(false, "FusewrightMP", false), 0) << "nothing registered";
    EXPECT_EQ(Texts(),
              std::vector<std::string>{
                  "Sorry! Q+ Online Updater Installer is not installed yet!\nPlease install Q+ Online "
                  "Updater Installer located in [ProgramFilesFolder]\\Quorvane\\Q+ Online Updater "
                  "Installer and try again!"});

    // It runs with the program's rights: a file that someone but root may change is not started.
    // The test's own file belongs to such a user unless root runs it; root gives it to one.
    const std::string writable = folder_ / "writable";
    fwtest::WriteFile(writable, "#!/bin/sh\n");
    std::filesystem::permissions(writable,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_write);
    const std::string foreign = folder_ / "foreign";
    fwtest::WriteFile(foreign, "#!/bin/sh\n");
    std::filesystem::permissions(foreign, std::filesystem::perms::owner_all);
    if (geteuid() == 0) {
        std::vector<uint32_t> taken;
        ASSERT_EQ(chown(foreign.c_str(), fwtest::UnusedUserId(taken), static_cast<gid_t>(-1)), 0)
            << std::strerror(errno);
    }
    for (const std::string& updater : {writable, foreign}) {
        SCOPED_TRACE(updater);
        ASSERT_TRUE(Register(updater));
        ui_.Clear();
        EXPECT_EQ(manager_.StartOnlineUpdate(false, "FusewrightMP", true), 0);
        EXPECT_EQ(Texts(), std::vector<std::string>{"Online udpate - Process failure!!!"});
        EXPECT_EQ(manager_.Slot(false).pid, 0);
    }
}

TEST_F(ProcessManager, StartsTheRegisteredUpdaterOnce) {
    // The updater must belong to root and be writable by no one else, which the test's own files
    // are not when a normal user runs it. The system's shell stands in for it, and the product name
    // it is given is the test's script: the shell runs that with the rest of the argument vector.
    std::string why;
    const std::optional<platform::SafeProgram> shell = platform::CheckSafeToElevate("/bin/sh", 0, why);
    if (!shell)
        GTEST_SKIP() << "no shell here that belongs to root and no one else may change: " << why;
    ASSERT_TRUE(Register(shell->path));

    // The script writes a lot (nobody reads it) and records its arguments, its own path first.
    const std::string script = folder_ / "updater";
    const std::string record = folder_ / "args.txt";
    const auto writeScript = [&](const char* end) {
        fwtest::WriteFile(script,
                          "head -c 200000 /dev/zero\nprintf '%s|' \"$0\" \"$@\" > '" + record + "'\n" + end);
    };
    writeScript("");
    ASSERT_EQ(manager_.StartOnlineUpdate(false, script, true), 1);
    int pid = manager_.Slot(false).pid;
    ASSERT_GT(pid, 0);
    // The child got past its chatty output and ended.
    EXPECT_EQ(ExitCodeOf(pid), 0);
    std::string version;
    ASSERT_TRUE(C_ProcessManager::GetOwnVersionText(version));
    EXPECT_EQ(fwtest::ReadFile(record).value_or(""), script + "|" + version + "|0|");
    EXPECT_TRUE(ui_.Messages().empty());

    // While the slot's child still runs, it is not started again.
    writeScript("exec sleep 30\n");
    ASSERT_EQ(manager_.StartOnlineUpdate(false, script, true), 1);
    pid = manager_.Slot(false).pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(manager_.StartOnlineUpdate(false, script, true), 1);
    EXPECT_EQ(manager_.Slot(false).pid, pid) << "still running: not started again";
    EXPECT_EQ(Texts(), std::vector<std::string>{"Online udpate is already on going!"});
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeOf(pid), 128 + SIGTERM);
}

}  // namespace
