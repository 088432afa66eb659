// Opening a file whose content is to be read (or updated) as a file: whatever stands in its place
// that is no regular file, a fifo, a device, a socket or a folder, is refused, and the open never
// waits for it (a fifo without a writer, a device that waits for a carrier). A file checked this
// way is read through the descriptor of the check, never opened again by its name, and no further
// than the size the check saw.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/ScopedFd.h"
#include "platform/base/ScopedFile.h"

namespace base {

// Opens path with flags (O_RDONLY, O_WRONLY or O_RDWR, and any other flags; close-on-exec is added)
// when it is a regular file, links followed unless flags hold O_NOFOLLOW; with O_CREAT, a file made
// where nothing is there gets mode (less the umask). Otherwise nothing is held and errno says why:
// the open's own error (ELOOP for a link refused, ENXIO for a fifo opened for writing alone that
// nobody reads), EISDIR for a folder, EINVAL for any other kind of file. status, when given,
// receives the file's status.
ScopedFd OpenRegularFile(const char* path, int flags, struct stat* status = nullptr, mode_t mode = 0644);
// The same for the entry name of the open folder folderFd (or a path, with AT_FDCWD), the entry
// looked up there as openat does.
ScopedFd OpenRegularFileAt(int folderFd, const char* name, int flags, struct stat* status = nullptr,
                           mode_t mode = 0644);

// The same as a binary stream for reading, or for reading and writing when update is set (as
// fopen's "rb" and "r+b"); null with errno as above.
ScopedFile OpenRegularStream(const char* path, bool update = false);

// Reads the file open at fd from its start: at most size bytes, fewer when it ends sooner. Given
// the size its status had at the check, a file that grows meanwhile is not read on. False with
// errno on a read error, bytes then empty.
bool ReadOpenFile(int fd, size_t size, std::vector<uint8_t>& bytes);

// The content of the regular file at path, opened once by OpenRegularFile (with flags, O_NOFOLLOW
// say, beside O_RDONLY) and read through that descriptor, no further than the size its status gave
// there. A file of more than maxSize bytes is refused (errno EFBIG) before anything of it is read.
// False with errno as above otherwise.
bool ReadRegularFile(const char* path, uint64_t maxSize, std::vector<uint8_t>& bytes, int flags = 0);

// For tests: hook(path) runs after each open of OpenRegularFile that passed its check, before the
// descriptor is handed out, so that a test can put something else in the path's place, or change
// the file, between the check and what its caller does next. Null removes it. Not for use by the
// programs.
using RegularFileOpenedHook = void (*)(const char* path);
void SetRegularFileOpenedHook(RegularFileOpenedHook hook);

}  // namespace base
