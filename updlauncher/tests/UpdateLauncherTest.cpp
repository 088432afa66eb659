// The update launcher's decisions: which installer it starts, through what, and when it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/qt/QtLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"
#include "updlauncher/UpdateLauncher.h"

namespace updlauncher {
namespace {

// The refused cases each break one condition: group write, write by others, write by others
// despite the sticky bit, and an owner other than root.
TEST(UpdateLauncher, SafeEntries) {
    const struct {
        uid_t owner;
        mode_t mode;
        bool safe;
    } cases[] = {
        {0, S_IFREG | 0755, true},  {0, S_IFDIR | 0700, true},   {0, S_IFREG | 0775, false},
        {0, S_IFREG | 0757, false}, {0, S_IFDIR | 01777, false}, {1000, S_IFREG | 0755, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeEntry(c.owner, c.mode), c.safe) << c.owner << " " << std::oct << c.mode;
    }
}

class UpdateLauncherRun : public ::testing::Test {
protected:
    // Replaces the whole settings file. A test may call it repeatedly, because LaunchInstaller
    // asks for the setting again on each run.
    void UseInstaller(const std::string& path) {
        fwtest::WriteFile(settings_, "[Settings]\nOnlineUpdateInstaller=" + path + "\n");
    }
    std::string Installer(const std::string& name, mode_t mode) {
        const std::string path = folder_ / name;
        fwtest::WriteFile(path, "#!/bin/sh\n");
        // The mode is set after creation because the umask applies to new files and could strip
        // the write bits that the refusal cases need.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages())
            texts.push_back(message.text);
        return texts;
    }

    // The order of these members matters: settings_ is built from folder_, and the variable takes
    // its text from settings_. Destruction runs in reverse, so each scoped object goes before what
    // it refers to.
    fwtest::TestFolder folder_{"updlauncher"};
    std::string settings_ = folder_ / "settings.ini";
    fwtest::ScopedEnv useSettings_{"FUSEWRIGHT_SETTINGS_FILE", settings_.c_str()};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
    platform::RecordingLauncher launcher_;
    platform::ScopedLauncher useLauncher_{launcher_};
};

TEST_F(UpdateLauncherRun, StartsARootOwnedInstallerThroughPkexec) {
    // No settings file has been written yet, so the built-in default must come back.
    EXPECT_EQ(InstallerPath(), kDefaultInstaller);
    // A system program stands in for the installer; it is reached through a link, and the file the
    // link names is what is checked and started.
    struct stat info;
    // Without such a file CheckInstaller would answer Missing or Unsafe, and the launch would
    // never get as far as the launcher.
    if (stat("/usr/bin/env", &info) != 0 || !IsSafeEntry(info.st_uid, info.st_mode))
        GTEST_SKIP() << "no root-owned /usr/bin/env here";
    // The link sits in the test's own folder, whose owner and mode do not count: that folder is
    // not part of the resolved path. The expected arguments name /usr/bin/env and not the link.
    ASSERT_EQ(symlink("/usr/bin/env", (folder_ / "installer").c_str()), 0);
    UseInstaller(folder_ / "installer");
    EXPECT_EQ(LaunchInstaller(), 0);
    ASSERT_EQ(launcher_.Starts().size(), 1u);
    EXPECT_EQ(launcher_.Starts()[0].argv, (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/env"}));
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(UpdateLauncherRun, RefusesMissingAndChangeableInstallers) {
    // Without the owner's execute bit the file counts as missing, so it gets the same message as a
    // path where nothing exists.
    const std::string notRunnable = Installer("plain", 0644);
    const std::string writable = Installer("writable", 0777);
    // The folder starts closed and is opened by chmod only after the file is in it, since mkdir's
    // own mode would be reduced by the umask.
    ASSERT_EQ(mkdir((folder_ / "open").c_str(), 0700), 0);
    // When the tests run as root this file passes by itself and only the 0777 folder above it
    // causes the refusal. For another user the owner check on the file already fails.
    const std::string inOpenFolder = Installer("open/installer", 0755);
    ASSERT_EQ(chmod((folder_ / "open").c_str(), 0777), 0);
    // The two refusal messages print the resolved path, so they match these texts only while the
    // test folder's own path contains no link.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {folder_ / "none", "The online-update installer is not installed:\n" + folder_ / "none"},
        {notRunnable, "The online-update installer is not installed:\n" + notRunnable},
        {writable, "The online-update installer is not started: " + writable +
                       " and the folders above it must belong to root and be writable by no one else."},
        {inOpenFolder, "The online-update installer is not started: " + inOpenFolder +
                           " and the folders above it must belong to root and be writable by no one else."},
    };
    for (const auto& c : cases) {
        // Clears the previous case's message, so that exactly one text is compared for each path.
        ui_.Clear();
        UseInstaller(c.path);
        EXPECT_EQ(LaunchInstaller(), 1) << c.path;
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    }
    // Checked once after the loop: none of the four cases may have reached the launcher.
    EXPECT_TRUE(launcher_.Starts().empty());
}

// A launcher that cannot start anything, for the reason the system gives.
class FailingLauncher final : public platform::Launcher {
public:
    bool OpenDocument(const std::string&) override { return false; }
    bool StartProgram(const std::vector<std::string>& argv, const std::string&, std::string* error) override {
        // The caller may pass no error string. The text has no full stop because LaunchInstaller
        // adds one when it builds the message.
        if (error != nullptr)
            *error = argv[0] + ": Input/output error";
        return false;
    }
};

// Empty where /usr/bin/env, a program that belongs to root, can stand for the installer; otherwise
// why not.
std::string WhyNoRootOwnedInstaller() {
    struct stat info;
    if (stat("/usr/bin/env", &info) != 0 || !IsSafeEntry(info.st_uid, info.st_mode))
        return "no root-owned /usr/bin/env here";
    return {};
}

// The box names what could not be started, pkexec, and the system's error, through a launcher
// that fails.
TEST_F(UpdateLauncherRun, AFailedStartNamesWhatCouldNotStartAndWhy) {
    // GTEST_SKIP returns from the function it stands in, so the helper only hands back a reason
    // and the test does the skipping.
    if (const std::string why = WhyNoRootOwnedInstaller(); !why.empty())
        GTEST_SKIP() << why;
    UseInstaller("/usr/bin/env");
    FailingLauncher failing;
    // Takes the place of the fixture's recording launcher for this test. It is declared after the
    // failing launcher, so it is destroyed first and never refers to a dead object.
    platform::ScopedLauncher use(failing);
    EXPECT_EQ(LaunchInstaller(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The online-update installer could not be started:\n" +
                                                std::string(kPkexec) + ": Input/output error."});
}

// The same through the installed launcher where this system has no pkexec.
TEST_F(UpdateLauncherRun, WithoutPkexecTheInstalledLauncherNamesItsAbsence) {
    if (const std::string why = WhyNoRootOwnedInstaller(); !why.empty())
        GTEST_SKIP() << why;
    struct stat info;
    // lstat does not follow links, so even a dangling link at this path counts as present. Only
    // ENOENT proves absence; after another error, such as a denied folder, the test skips. errno
    // is read only once lstat has failed.
    if (lstat(kPkexec, &info) == 0 || errno != ENOENT)
        GTEST_SKIP() << kPkexec << " is here: the installed launcher would start it";
    UseInstaller("/usr/bin/env");
    platform::qt::QtLauncher installed;
    platform::ScopedLauncher use(installed);
    EXPECT_EQ(LaunchInstaller(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The online-update installer could not be started:\n" +
                                                std::string(kPkexec) + ": No such file or directory."});
}

// Started where no display can be opened, the program says so on standard error and fails; it
// does not abort.
TEST(UpdlauncherProgram, WithoutADisplayEndsWithAMessage) {
    fwtest::TestFolder scratch("updlauncher-no-display");
    // The xcb platform needs an X server, and a null value removes the display variables, so the
    // outcome does not depend on the desktop running the tests. These must be set before the
    // program starts, because it inherits the environment.
    const fwtest::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const fwtest::ScopedEnv display("DISPLAY", nullptr);
    const fwtest::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const fwtest::ProcessResult run = fwtest::RunProgram({fwtest::BinDir() + "/Updlauncher"}, scratch.Path(), fwtest::Sight::Alone);
    // An abort would end the program by a signal, so an exit code of 1 together with the message
    // shows that it left through main's own no-display return.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Updlauncher: cannot open a display"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace updlauncher
