#include "platform/base/RegularFile.h"

#include <fcntl.h>

#include <cerrno>

namespace base {

ScopedFd OpenRegularFile(const char* path, int flags, struct stat* status) {
    // Without O_NONBLOCK the open of a fifo waits for its other end, for ever if none comes.
    ScopedFd fd(::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid())
        return fd;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return ScopedFd();
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return ScopedFd();
    }
    // A regular file does not care, but the caller gets the descriptor it asked for.
    if ((flags & O_NONBLOCK) == 0) {
        const int now = fcntl(fd.Get(), F_GETFL);
        if (now == -1 || fcntl(fd.Get(), F_SETFL, now & ~O_NONBLOCK) != 0)
            return ScopedFd();
    }
    if (status != nullptr)
        *status = st;
    return fd;
}

ScopedFile OpenRegularStream(const char* path, bool update) {
    ScopedFd fd = OpenRegularFile(path, update ? O_RDWR : O_RDONLY);
    if (!fd.Valid())
        return ScopedFile();
    ScopedFile stream(fdopen(fd.Get(), update ? "r+b" : "rb"));
    if (stream)
        fd.Release();  // the stream owns it now
    return stream;
}

}  // namespace base
