#include "emulator/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/FullIo.h"

namespace emulator {

bool WriterLock::Acquire(const std::string& folder, bool create) {
    Release();
    const std::string path = folder + "/lock";
    // An unplug removes the lock file while another process may wait on it; after taking the lock,
    // make sure it is still the file at that path, else try again with the current one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
        base::ScopedFd fd(::open(path.c_str(), flags, 0644));
        if (!fd.Valid()) {
            return false;
        }
        const int rc = base::RetryOnEintr([&fd] { return ::flock(fd.Get(), LOCK_EX); });
        struct stat held {};
        struct stat current {};
        if (rc == 0 && ::fstat(fd.Get(), &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
            held.st_ino == current.st_ino && held.st_dev == current.st_dev) {
            fd_ = std::move(fd);
            return true;
        }
        if (rc != 0) {
            return false;
        }
    }
    return false;
}

bool WriterLock::AcquireIn(int folder, const std::function<void()>& beforeWait) {
    Release();
    // The folder is new: a lock file already in it would be another plug's, in a folder that is
    // not this plug's own.
    base::ScopedFd fd(::openat(folder, "lock", O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0644));
    if (!fd.Valid()) {
        return false;
    }
    if (beforeWait) {
        beforeWait();
    }
    if (base::RetryOnEintr([&fd] { return ::flock(fd.Get(), LOCK_EX); }) != 0) {
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

void WriterLock::Release() {
    fd_.Reset();  // closing the last descriptor drops the flock
}

}  // namespace emulator
