/*
 * Resolves the configured installer path, checks who could change what it names, and either starts
 * it through pkexec or shows a message saying why not. LaunchInstaller passes the path from
 * InstallerPath to CheckInstaller and starts only the resolved path that comes back as Ready. The
 * main program sets the UI service and the launcher first, because both are reached through the
 * platform layer and not passed in.
 */
#include "updlauncher/UpdateLauncher.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Launcher.h"
#include "platform/Settings.h"
#include "platform/UiService.h"

namespace updlauncher {

std::string InstallerPath() {
    return platform::GetSetting(kInstallerSetting, kDefaultInstaller);
}

// Group write counts even when the group is root's, and a sticky bit makes no difference: 0755
// passes for root, while 0775 and 01777 fail.
bool IsSafeEntry(uid_t owner, mode_t mode) {
    return owner == 0 && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

InstallerCheck CheckInstaller(const std::string& path) {
    InstallerCheck check;
    // With a null buffer realpath allocates the result with malloc, so free has to release it; a
    // path that does not resolve gives null.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    struct stat info;
    // Returning here leaves the default state, Missing, and an empty resolvedPath. A folder or a
    // file without the owner's execute bit ends here too.
    if (!resolved || stat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IXUSR) == 0)
        return check;
    check.resolvedPath = resolved.get();
    check.state = InstallerState::Ready;
    // The file, then each folder up to the root: a resolved path holds no link and no "..".
    std::string entry = check.resolvedPath;
    for (;;) {
        if (stat(entry.c_str(), &info) != 0 || !IsSafeEntry(info.st_uid, info.st_mode)) {
            check.state = InstallerState::Unsafe;
            break;
        }
        if (entry == "/")
            break;
        // For "/opt" the slash is at 0 and cutting there would leave an empty string, which stat
        // rejects; "/" is used instead, so the root folder is checked as well before the loop
        // ends.
        const size_t slash = entry.find_last_of('/');
        entry = slash == 0 ? std::string("/") : entry.substr(0, slash);
    }
    return check;
}

int LaunchInstaller() {
    const std::string path = InstallerPath();
    const InstallerCheck check = CheckInstaller(path);
    switch (check.state) {
        case InstallerState::Missing:
            platform::ShowMessageBox("The online-update installer is not installed:\n" + path, kCaption,
                                     platform::MB_ICONEXCLAMATION);
            return 1;
        case InstallerState::Unsafe:
            platform::ShowMessageBox("The online-update installer is not started: " + check.resolvedPath +
                                         " and the folders above it must belong to root and be writable by "
                                         "no one else.",
                                     kCaption, platform::MB_ICONEXCLAMATION);
            return 1;
        case InstallerState::Ready:
            break;
    }
    // The path that was checked is the one started.
    std::string error;
    if (!platform::GetLauncher().StartProgram({kPkexec, check.resolvedPath}, std::string(), &error)) {
        platform::ShowMessageBox("The online-update installer could not be started:\n" + error + ".",
                                 kCaption, platform::MB_ICONEXCLAMATION);
        return 1;
    }
    return 0;
}

}  // namespace updlauncher
