#include "emulator/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "emulator/FolderFile.h"
#include "platform/base/FullIo.h"

namespace emulator {
namespace {

// A lock file opened for writing where it may be, else for reading: a flock needs no write access,
// so a folder the process may only read (another user's, a read-only file system) is still locked
// and read. Only a regular file is a lock file (see FolderFile.h).
base::ScopedFd OpenLockFile(const std::string& path, bool create) {
    base::ScopedFd fd = OpenFolderFile(path, O_RDWR | (create ? O_CREAT : 0));
    if (!fd.Valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int cause = errno;
        fd = OpenFolderFile(path, O_RDONLY);
        if (!fd.Valid() && errno == ENOENT) {
            errno = cause;  // the file is missing and cannot be made: the cause is the refusal
        }
    }
    return fd;
}

}  // namespace

bool WriterLock::Acquire(const std::string& folder, bool create, std::string* error) {
    return AcquireFile(folder + "/lock", create, error);
}

bool WriterLock::AcquireFile(const std::string& path, bool create, std::string* error) {
    Release();
    const auto fail = [&](int cause) {
        cause_ = cause;
        if (error) {
            *error = FileFailure("lock", path, cause);
        }
        return false;
    };
    // An unplug removes the lock file while another process may wait on it; after taking the lock,
    // make sure it is still the file at that path, else try again with the current one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        base::ScopedFd fd = OpenLockFile(path, create);
        if (!fd.Valid()) {
            return fail(errno);
        }
        const int rc = base::RetryOnEintr([&fd] { return ::flock(fd.Get(), LOCK_EX); });
        if (rc != 0) {
            return fail(errno);
        }
        struct stat held {};
        struct stat current {};
        if (::fstat(fd.Get(), &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
            held.st_ino == current.st_ino && held.st_dev == current.st_dev) {
            fd_ = std::move(fd);
            return true;
        }
    }
    return fail(EAGAIN);
}

void WriterLock::Release() {
    fd_.Reset();  // closing the last descriptor drops the flock
}

}  // namespace emulator
