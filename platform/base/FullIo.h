// Whole transfers over a file descriptor: the loops retry after EINTR and carry on after a short
// read or write until everything is moved, the file ends, or an error stops them.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace base {

// Reads until size bytes are in, the file ends or an error stops it. Returns the bytes read, also
// those before an error; when fewer than size, errno is 0 at the end of the file, else the error.
size_t ReadFull(int fd, void* data, size_t size);
// The same at a file offset, leaving the file position alone.
size_t PreadFull(int fd, void* data, size_t size, off_t offset);

// Writes all size bytes. False on an error (errno tells which) or when the system takes no byte
// at all (errno is then 0).
bool WriteFull(int fd, const void* data, size_t size);
// The same at a file offset, leaving the file position alone.
bool PwriteFull(int fd, const void* data, size_t size, off_t offset);

// Calls call() again for as long as it fails with EINTR (returns -1, errno EINTR), for the
// blocking calls that are no transfer (flock, waitpid); returns its last result.
template <typename Call>
auto RetryOnEintr(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

}  // namespace base
