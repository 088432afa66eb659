/*
 * Opens and reads files named relative to an open folder, and words why that failed. The forms
 * that take a bare path hand on Folder::ByPath(), whose descriptor is AT_FDCWD, so both forms
 * share one body. A read takes its size from the status the open fills in; a failure text starts
 * from the errno its caller passes.
 */
#include "emulator/FolderFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/base/RegularFile.h"

namespace emulator {
namespace {

// What a file that is no regular file is; null for a regular file.
const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a fifo";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return S_ISREG(mode) ? nullptr : "a device";
}

}  // namespace

base::ScopedFd OpenFolderFile(const Folder& folder, const std::string& name, int flags, struct stat* status) {
    return base::OpenRegularFileAt(folder.fd, name.c_str(), flags | O_NOFOLLOW, status, 0644);
}

base::ScopedFd OpenFolderFile(const std::string& path, int flags, struct stat* status) {
    return OpenFolderFile(Folder::ByPath(), path, flags, status);
}

bool ReadFolderFile(const Folder& folder, const std::string& name, uint64_t limit,
                    std::vector<uint8_t>& bytes) {
    // Cleared before the open, so a failed open or a too large file leaves no old content behind.
    bytes.clear();
    struct stat st {};
    const base::ScopedFd fd = OpenFolderFile(folder, name, O_RDONLY, &st);
    if (!fd.Valid()) {
        return false;
    }
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // The limit itself is allowed: with limit 4096 a file of 4096 bytes is read and one of 4097
    // refused. The max_size() test also keeps the cast to size_t below from cutting the size.
    if (size > limit || size > bytes.max_size()) {
        errno = EFBIG;
        return false;
    }
    return base::ReadOpenFile(fd.Get(), static_cast<size_t>(size), bytes);
}

std::string FileCause(const Folder& folder, const std::string& name, int cause) {
    // The errors a refused kind of file gives (see base::OpenRegularFile); the look at what is
    // there only words the message.
    if (cause == ELOOP || cause == EISDIR || cause == EINVAL || cause == ENXIO) {
        struct stat st {};
        // The look may set errno, so the value the caller sees is put back after it.
        const int saved = errno;
        const bool looked = ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        errno = saved;
        // The entry may have changed since the failure: where the look fails or finds a regular
        // file, the system's text for cause is used.
        if (const char* kind = looked ? KindOf(st.st_mode) : nullptr) {
            return std::string("it is ") + kind + ", not a regular file";
        }
    }
    return std::strerror(cause);
}

std::string FileCause(const std::string& path, int cause) {
    return FileCause(Folder::ByPath(), path, cause);
}

std::string FileFailure(const std::string& verb, const Folder& folder, const std::string& name, int cause) {
    return "cannot " + verb + " " + folder.PathOf(name) + ": " + FileCause(folder, name, cause);
}

std::string FileFailure(const std::string& verb, const std::string& path, int cause) {
    return FileFailure(verb, Folder::ByPath(), path, cause);
}

std::string LinkNotFollowed(const std::string& path) {
    return path + " is a symbolic link, which is not followed";
}

std::string NotAFolder(const std::string& path) {
    return "cannot read " + path + ": it is no folder";
}

}  // namespace emulator
