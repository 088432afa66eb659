#include "platform/base/FullIo.h"

#include <unistd.h>

#include <cerrno>

namespace base {
namespace {

// One loop for all four: transfer(pointer, count, done) moves up to count bytes at done bytes
// into the transfer and returns what the system call returned.
template <typename Pointer, typename Transfer>
ssize_t Loop(Pointer data, size_t size, bool stopAtZero, Transfer transfer) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(data + done, size - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            if (!stopAtZero)
                errno = 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t ReadFull(int fd, void* data, size_t size) {
    return Loop(static_cast<char*>(data), size, true,
                [fd](char* p, size_t count, size_t) { return ::read(fd, p, count); });
}

ssize_t PreadFull(int fd, void* data, size_t size, off_t offset) {
    return Loop(static_cast<char*>(data), size, true, [fd, offset](char* p, size_t count, size_t done) {
        return ::pread(fd, p, count, offset + static_cast<off_t>(done));
    });
}

bool WriteFull(int fd, const void* data, size_t size) {
    return Loop(static_cast<const char*>(data), size, false, [fd](const char* p, size_t count, size_t) {
               return ::write(fd, p, count);
           }) == static_cast<ssize_t>(size);
}

bool PwriteFull(int fd, const void* data, size_t size, off_t offset) {
    return Loop(static_cast<const char*>(data), size, false,
                [fd, offset](const char* p, size_t count, size_t done) {
                    return ::pwrite(fd, p, count, offset + static_cast<off_t>(done));
                }) == static_cast<ssize_t>(size);
}

}  // namespace base
