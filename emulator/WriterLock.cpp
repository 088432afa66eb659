#include "emulator/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "emulator/FolderFile.h"
#include "platform/TextFile.h"
#include "platform/base/FullIo.h"

namespace emulator {
namespace {

// A lock file opened for writing where it may be, else for reading: a flock needs no write access,
// so a folder the process may only read (another user's, a read-only file system) is still locked
// and read. Only a regular file is a lock file (see FolderFile.h).
base::ScopedFd OpenLockFile(const Folder& folder, const std::string& name, bool create) {
    base::ScopedFd fd = OpenFolderFile(folder, name, O_RDWR | (create ? O_CREAT : 0));
    if (!fd.Valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int cause = errno;
        fd = OpenFolderFile(folder, name, O_RDONLY);
        if (!fd.Valid() && errno == ENOENT) {
            errno = cause;  // the file is missing and cannot be made: the cause is the refusal
        }
    }
    return fd;
}

}  // namespace

bool WriterLock::Acquire(const std::string& folder, bool create, std::string* error) {
    return AcquireFile(folder + "/" + kLockFileName, create, error);
}

bool WriterLock::AcquireFile(const std::string& path, bool create, std::string* error) {
    return AcquireAt(Folder::ByPath(), path, create, error);
}

namespace {

// Whether two looks saw one file.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

bool WriterLock::AcquireFolder(const Folder& parent, const std::string& name, base::ScopedFd& folder,
                               std::string* error) {
    Release();
    folder.Reset();
    const std::string path = parent.PathOf(name);
    // An unplug moves the folder away while another process may wait on its lock: once the lock is
    // held, the folder must still be the one of that name, else the current one is taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        base::ScopedFd opened = platform::OpenFolderBelow(parent.fd, name);
        if (!opened.Valid()) {
            cause_ = errno;
            if (error) {
                *error = cause_ == ELOOP ? LinkNotFollowed(path) : FileFailure("lock", path, cause_);
            }
            return false;
        }
        if (!AcquireAt(Folder{opened.Get(), path}, kLockFileName, false, error)) {
            return false;
        }
        struct stat held {};
        struct stat current {};
        if (::fstat(opened.Get(), &held) == 0 &&
            ::fstatat(parent.fd, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, current)) {
            folder = std::move(opened);
            return true;
        }
        Release();
    }
    cause_ = EAGAIN;
    if (error) {
        *error = FileFailure("lock", path, cause_);
    }
    return false;
}

bool WriterLock::AcquireAt(const Folder& folder, const std::string& name, bool create, std::string* error) {
    Release();
    const auto fail = [&](int cause) {
        cause_ = cause;
        if (error) {
            *error = FileFailure("lock", folder, name, cause);
        }
        return false;
    };
    // An unplug removes the lock file while another process may wait on it; after taking the lock,
    // make sure it is still the file at that path, else try again with the current one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        base::ScopedFd fd = OpenLockFile(folder, name, create);
        if (!fd.Valid()) {
            return fail(errno);
        }
        const int rc = base::RetryOnEintr([&fd] { return ::flock(fd.Get(), LOCK_EX); });
        if (rc != 0) {
            return fail(errno);
        }
        struct stat held {};
        struct stat current {};
        if (::fstat(fd.Get(), &held) == 0 && ::fstatat(folder.fd, name.c_str(), &current, 0) == 0 &&
            SameFile(held, current)) {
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
