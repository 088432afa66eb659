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

base::ScopedFd OpenFolderFile(const std::string& path, int flags, struct stat* status) {
    return base::OpenRegularFile(path.c_str(), flags | O_NOFOLLOW, status, 0644);
}

bool ReadFolderFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes) {
    return base::ReadRegularFile(path.c_str(), limit, bytes, O_NOFOLLOW);
}

std::string FileCause(const std::string& path, int cause) {
    // The errors a refused kind of file gives (see base::OpenRegularFile); the look at what is
    // there only words the message.
    if (cause == ELOOP || cause == EISDIR || cause == EINVAL || cause == ENXIO) {
        struct stat st {};
        const int saved = errno;
        const bool looked = ::lstat(path.c_str(), &st) == 0;
        errno = saved;
        if (const char* kind = looked ? KindOf(st.st_mode) : nullptr) {
            return std::string("it is ") + kind + ", not a regular file";
        }
    }
    return std::strerror(cause);
}

std::string FileFailure(const std::string& verb, const std::string& path, int cause) {
    return "cannot " + verb + " " + path + ": " + FileCause(path, cause);
}

std::string LinkNotFollowed(const std::string& path) {
    return path + " is a symbolic link, which is not followed";
}

std::string NotAFolder(const std::string& path) {
    return "cannot read " + path + ": it is no folder";
}

}  // namespace emulator
