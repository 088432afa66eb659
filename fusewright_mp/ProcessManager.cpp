/*
 * Starts the online updater as a child process and remembers its process id in one of two slots.
 * LaunchOnlineUpdate calls StartOnlineUpdate, which looks at the slot, finds the updater and gets
 * the version text before StartProcess spawns the child. A nonzero id is the only record that a
 * slot was used; whether the child still runs is asked of the platform at the next start.
 */
#include "fusewright_mp/ProcessManager.h"

#include <cstdio>
#include <vector>

#include "engine/common/OnlineUpdater.h"
#include "fusewright_mp/MPLog.h"
#include "platform/Module.h"
#include "platform/Spawn.h"
#include "platform/UiService.h"

namespace {

// Made during static construction, before the application runs.
C_ProcessManager g_processManager;

constexpr char kNotInstalledFormat[] =
    "Sorry! Q+ Online Updater Installer is not installed yet!\nPlease install Q+ Online Updater Installer "
    "located in %s and try again!";
constexpr char kInstallerFolder[] = "[ProgramFilesFolder]\\Quorvane\\Q+ Online Updater Installer";

}  // namespace

C_ProcessManager& C_ProcessManager::Instance() {
    return g_processManager;
}

// Leaves text untouched when it returns false.
bool C_ProcessManager::GetOwnVersionText(std::string& text) {
    const platform::VersionRecord v = platform::FileVersion();
    if (!v.present) {
        return false;
    }
    char buffer[64];
    if (v.revision >= 1000) {
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d Patch %03d", v.major, v.minor, v.build, v.revision % 1000);
    } else if (v.revision == 0) {
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d", v.major, v.minor, v.build);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
    }
    text = buffer;
    return true;
}

int C_ProcessManager::StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& workingFolder, bool firstSlot) {
    if (program.empty()) {
        return 0;
    }
    // Cleared before the spawn, so a failed start leaves the slot empty rather than holding an old
    // process id.
    ClearProcessSlot(firstSlot);
    // The program's own path goes first, as argv[0], with the caller's arguments behind it.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.workingFolder = workingFolder;
    options.discardOutput = true;  // a pipe nobody reads would stop a talkative child
    // The call does not wait for the child, so its end is noticed only when StartOnlineUpdate
    // polls the slot.
    options.wait = false;
    const platform::SpawnResult started = platform::Spawn(argv, options);
    if (!started.started) {
        fusewright_mp::Log(2, "**** FAIL: %s ****", started.error.c_str());
        platform::ShowMessageBox("Online udpate - Process failure!!!", "", platform::MB_OK);
        return 0;
    }
    m_Slots[firstSlot ? 0 : 1].pid = started.pid;
    return 1;
}

int C_ProcessManager::StartOnlineUpdate(bool firstSlot, const std::string& text, bool) {
    if (text.empty()) {
        return 0;
    }
    ProcessSlot& slot = m_Slots[firstSlot ? 0 : 1];
    if (slot.pid != 0) {
        int exitCode = 0;
        if (platform::PollChild(slot.pid, exitCode) == platform::ChildState::Running) {
            if (!firstSlot) {
                platform::ShowMessageBox("Online udpate is already on going!", "", platform::MB_OK);
            }
            return 1;
        }
        // The earlier child is no longer running. Its id is dropped now because the returns below
        // would otherwise leave it to be polled again, when the system may have given the number
        // to another process.
        ClearProcessSlot(firstSlot);
    }
    std::string why;
    const std::optional<platform::SafeProgram> updater = engine::SafeOnlineUpdater(why);
    // No updater and no reason means it is not installed, which gets the installer hint; with a
    // reason it was found unacceptable, which is logged and reported below.
    if (!updater && why.empty()) {
        char message[512];
        std::snprintf(message, sizeof message, kNotInstalledFormat, kInstallerFolder);
        platform::ShowMessageBox(message, "", platform::MB_OK);
        return 0;
    }
    if (!updater) {
        // It would run with this program's rights: only a program no other user can change.
        fusewright_mp::Log(2, "**** The online updater is not started: %s ****", why.c_str());
        platform::ShowMessageBox("Online udpate - Process failure!!!", "", platform::MB_OK);
        return 0;
    }
    std::string version;
    // Without a version record the start ends with 0 and no message, before any process is made.
    if (!GetOwnVersionText(version)) {
        return 0;
    }
    return StartProcess(updater->path, {text, version, firstSlot ? "1" : "0"}, platform::ProgramFolder(), firstSlot);
}

// The flag picks the slot: true uses slot 0, where a child still running gives 1 silently, and
// false uses slot 1, where it also brings up a message.
int LaunchOnlineUpdate(bool flag, const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    return C_ProcessManager::Instance().StartOnlineUpdate(flag, text, !flag);
}
