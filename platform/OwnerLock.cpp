#include "platform/OwnerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/base/FullIo.h"

namespace platform {

// A descriptor to try the lock on. flock asks for neither right, so where reading is refused (a
// write-only file) writing serves; a file its opener may neither read nor write gives none.
int OpenForOwnerLock(int folderFd, const std::string& name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | kFlags);
    return fd < 0 && errno == EACCES ? openat(folderFd, name.c_str(), O_WRONLY | kFlags) : fd;
}

bool HoldOwnerLock(int fd) {
    return base::RetryOnEintr([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

Ownership ProbeOwnership(const base::ScopedFd& file, int graceSeconds) {
    struct stat st {};
    if (!file.Valid() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Ownership::Missing;
    if (graceSeconds > 0 && st.st_mtime > time(nullptr) - graceSeconds)
        return Ownership::InUse;
    return HoldOwnerLock(file.Get()) ? Ownership::Abandoned : Ownership::InUse;
}

Ownership ProbeOwnership(int folderFd, const std::string& name, int graceSeconds, base::ScopedFd& lock) {
    lock.Reset();
    base::ScopedFd file(OpenForOwnerLock(folderFd, name));
    const Ownership ownership = ProbeOwnership(file, graceSeconds);
    if (ownership == Ownership::Abandoned)
        lock = std::move(file);
    return ownership;
}

}  // namespace platform
