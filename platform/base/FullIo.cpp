#include "platform/base/FullIo.h"

#include <unistd.h>

#include <cerrno>

namespace base {
namespace {

// One loop for all four: transfer(pointer, count, done) moves up to count bytes, done bytes into
// the whole, and returns what the system call returned. errno is 0 when it stops on a zero.
template <typename Pointer, typename Transfer>
size_t Loop(Pointer data, size_t size, Transfer transfer) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(data + done, size - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0) {
            errno = 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

size_t ReadFull(int fd, void* data, size_t size) {
    return Loop(static_cast<char*>(data), size,
                [fd](char* p, size_t count, size_t) { return ::read(fd, p, count); });
}

size_t PreadFull(int fd, void* data, size_t size, off_t offset) {
    return Loop(static_cast<char*>(data), size, [fd, offset](char* p, size_t count, size_t done) {
        return ::pread(fd, p, count, offset + static_cast<off_t>(done));
    });
}

bool WriteFull(int fd, const void* data, size_t size) {
    return Loop(static_cast<const char*>(data), size,
                [fd](const char* p, size_t count, size_t) { return ::write(fd, p, count); }) == size;
}

bool PwriteFull(int fd, const void* data, size_t size, off_t offset) {
    return Loop(static_cast<const char*>(data), size, [fd, offset](const char* p, size_t count, size_t done) {
               return ::pwrite(fd, p, count, offset + static_cast<off_t>(done));
           }) == size;
}

}  // namespace base
