// A file's status as statx gives it, also where statx may not be called: some container runtimes'
// filters refuse it (ENOSYS or EPERM), and the C library's stand-in for a missing call answers
// EINVAL to the flags it cannot honour (a forced sync). There fstatat gives what the file system
// reports, without the fields only statx carries (the birth time).
#pragma once

#include <sys/stat.h>

namespace platform {

// The status of name in the open folder folderFd (AT_FDCWD, or a file's own descriptor with ""
// and AT_EMPTY_PATH), as statx(folderFd, name, flags, wanted) gives it. Where statx is refused,
// status holds what fstatat gives, with STATX_BASIC_STATS as its mask; the sync flags
// (AT_STATX_*) then have no effect. False with errno set when the file cannot be examined.
bool FileStatusAt(int folderFd, const char* name, int flags, unsigned wanted, struct statx& status);

}  // namespace platform
