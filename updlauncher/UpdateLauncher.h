// The update launcher's one job: start the separately installed online-update installer with
// administrator rights, through pkexec with an argument vector. The installer runs elevated only
// when no one but root can have changed it: the file and every folder above it belong to root and
// are writable by no one else.
#pragma once

#include <sys/types.h>

#include <string>

namespace updlauncher {

// The setting that names the installer, and its default.
inline constexpr char kInstallerSetting[] = "OnlineUpdateInstaller";
inline constexpr char kDefaultInstaller[] =
    "/opt/Quorvane/Q+ Online Update Installer/Q+ Online Update Installer";
inline constexpr char kPkexec[] = "/usr/bin/pkexec";
inline constexpr char kCaption[] = "Updlauncher";

// The installer's path from the settings.
std::string InstallerPath();

// One entry of the installer's path (the file or a folder above it) as its owner and mode leave it.
bool IsSafeEntry(uid_t owner, mode_t mode);

enum class InstallerState { Ready, Missing, Unsafe };
struct InstallerCheck {
    InstallerState state = InstallerState::Missing;
    std::string resolvedPath;  // the file itself, links resolved (when it exists)
};
// Missing: no runnable file at the path; Unsafe: it or a folder above it fails IsSafeEntry.
InstallerCheck CheckInstaller(const std::string& path);

// Starts the installer through the launcher seam; a missing, unsafe or unstartable installer gives
// a message. The exit code: 0 when the installer was started, 1 otherwise.
int LaunchInstaller();

}  // namespace updlauncher
