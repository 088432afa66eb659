// Ownership of a file that holds across process-id namespaces sharing one folder (containers,
// sandboxes). A process id in a name cannot tell it: every program started in a namespace of its
// own is pid 1 there, and an id seen from another namespace names another process or none.
// Instead the owner holds an exclusive flock on the file for as long as it uses the file or what
// the file marks, on a descriptor opened O_CLOEXEC that it keeps open. The lock belongs to that
// open file, not to a process id: it is seen from every namespace, it goes when the owner's last
// descriptor of it goes (the owner ends, is killed, or becomes another program), a program the
// owner starts never inherits it, and opening and closing the file elsewhere in the owner leaves
// it held. A sweeper tries the lock without waiting, and only a file whose lock it gets is
// abandoned.
#pragma once

#include <string>

#include "platform/base/ScopedFd.h"

namespace platform {

// How long after it last changed an unlocked file may still be its owner's: the owner makes the
// file first and locks it just after.
inline constexpr int kOwnerLockGraceSeconds = 600;

// Takes the owner's lock on the open descriptor without waiting; false when it cannot be taken.
bool HoldOwnerLock(int fd);

enum class Ownership {
    Missing,    // no regular file of that name (a link is not followed), or one the sweeper may
                // neither read nor write, whose lock it cannot try
    InUse,      // its lock is held, or it changed within the grace time
    Abandoned,  // nobody holds it: the sweeper now holds its lock
};

// Looks at the file name in the folder, opened for reading, or for writing where reading is refused
// (the lock needs neither right). For an abandoned file lock receives the sweeper's lock on it, to
// keep while it removes the file and what the file marks. graceSeconds is how long an unlocked file
// counts as in use after it last changed (0 where the owner locks the file before it gets its name).
Ownership ProbeOwnership(int folderFd, const std::string& name, int graceSeconds, base::ScopedFd& lock);

// The two halves of the probe, for a sweeper that looks at the open file before it tries the lock:
// the open (for reading, or for writing where reading is refused; -1 where neither is allowed, for
// a link or where there is no such file), and the probe of the file open there, which for an
// abandoned file leaves the sweeper's lock on it.
int OpenForOwnerLock(int folderFd, const std::string& name);
Ownership ProbeOwnership(const base::ScopedFd& file, int graceSeconds);

}  // namespace platform
