// Opening a file whose content is to be read (or updated) as a file: whatever stands in its place
// that is no regular file, a fifo, a device, a socket or a folder, is refused, and the open never
// waits for it (a fifo without a writer, a device that waits for a carrier).
#pragma once

#include <sys/stat.h>

#include "platform/base/ScopedFd.h"
#include "platform/base/ScopedFile.h"

namespace base {

// Opens path with flags (O_RDONLY or O_RDWR, and any other flags; close-on-exec is added) when it
// is a regular file, links followed unless flags hold O_NOFOLLOW. Otherwise nothing is held and
// errno says why: the open's own error, EISDIR for a folder, EINVAL for any other kind of file.
// status, when given, receives the file's status.
ScopedFd OpenRegularFile(const char* path, int flags, struct stat* status = nullptr);

// The same as a binary stream for reading, or for reading and writing when update is set (as
// fopen's "rb" and "r+b"); null with errno as above.
ScopedFile OpenRegularStream(const char* path, bool update = false);

}  // namespace base
