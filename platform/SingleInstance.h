// What a program needs to know about other copies of itself: how many processes run a program
// file of a given name, and a named lock that one process at a time can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/ScopedFd.h"

namespace platform {

// The processes whose program file is named name (without regard to case), found by a scan of
// /proc: the file the process runs, or, where that link cannot be read (another user's process),
// the command name the kernel keeps. The calling process counts when its name matches; a process
// that has ended and waits to be collected (a zombie) does not.
int CountProcessesByName(const std::string& name);
// The ids of the processes CountProcessesByName counts.
std::vector<uint32_t> ProcessesByName(const std::string& name);

// A lock named across the processes of the user: an exclusive flock on "<name>.lock" in
// $XDG_RUNTIME_DIR, or, without it, on "<name>-<euid>.lock" in the user's temporary folder
// (UserTempDir, which other users may share), which is opened without following a link and used
// only where it is a regular file of the user's own. The lock is released when the object goes,
// and is not inherited by a program the process becomes.
class NamedMutex {
public:
    NamedMutex() = default;
    // True when this process now holds the lock; false when another process holds it or the lock
    // file cannot be opened or used (alreadyHeld tells the two apart).
    bool Acquire(const std::string& name, bool* alreadyHeld = nullptr);
    void Release() { fd_.Reset(); }
    bool Held() const { return fd_.Valid(); }

private:
    base::ScopedFd fd_;
};

// The folder of the lock files.
std::string NamedMutexFolder();

}  // namespace platform
