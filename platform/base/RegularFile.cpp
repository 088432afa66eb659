/*
 * Opens a path without blocking, checks with fstat on the descriptor itself that it is a regular
 * file, and hands that descriptor on. The stream and whole-file readers go through the same open,
 * so check and reading concern one file even when its name is replaced meanwhile.
 */
#include "platform/base/RegularFile.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>

#include "platform/base/FullIo.h"

namespace base {
namespace {

std::atomic<RegularFileOpenedHook> g_openedHook{nullptr};

}  // namespace

ScopedFd OpenRegularFile(const char* path, int flags, struct stat* status, mode_t mode) {
    return OpenRegularFileAt(AT_FDCWD, path, flags, status, mode);
}

ScopedFd OpenRegularFileAt(int folderFd, const char* name, int flags, struct stat* status, mode_t mode) {
    // Without O_NONBLOCK the open of a fifo waits for its other end, for ever if none comes.
    ScopedFd fd(::openat(folderFd, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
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
        // F_SETFL replaces the whole set of status flags, so the present ones are read first and
        // only O_NONBLOCK is taken out.
        const int now = fcntl(fd.Get(), F_GETFL);
        if (now == -1 || fcntl(fd.Get(), F_SETFL, now & ~O_NONBLOCK) != 0)
            return ScopedFd();
    }
    if (status != nullptr)
        *status = st;
    if (const RegularFileOpenedHook hook = g_openedHook.load())
        hook(name);
    return fd;
}

ScopedFile OpenRegularStream(const char* path, bool update) {
    ScopedFd fd = OpenRegularFile(path, update ? O_RDWR : O_RDONLY);
    if (!fd.Valid())
        return ScopedFile();
    // fdopen takes the descriptor over only when it succeeds; after a failure fd still holds it
    // and closes it on return.
    ScopedFile stream(fdopen(fd.Get(), update ? "r+b" : "rb"));
    if (stream)
        fd.Release();  // the stream owns it now
    return stream;
}

bool ReadOpenFile(int fd, size_t size, std::vector<uint8_t>& bytes) {
    bytes.resize(size);
    const size_t done = PreadFull(fd, bytes.data(), size, 0);
    // A short count with errno at 0 is the end of the file: one cut from 100 to 60 bytes since its
    // size was taken gives 60 bytes and true.
    if (done < size && errno != 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(done);
    return true;
}

bool ReadRegularFile(const char* path, uint64_t maxSize, std::vector<uint8_t>& bytes, int flags) {
    bytes.clear();
    struct stat st {};
    const ScopedFd fd = OpenRegularFile(path, O_RDONLY | flags, &st);
    if (!fd.Valid())
        return false;
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (size > maxSize || size > bytes.max_size()) {
        errno = EFBIG;
        return false;
    }
    return ReadOpenFile(fd.Get(), static_cast<size_t>(size), bytes);
}

void SetRegularFileOpenedHook(RegularFileOpenedHook hook) {
    g_openedHook.store(hook);
}

}  // namespace base
