/*
 * Tells when a file was created, from its open descriptor, so that the status belongs to the very
 * file that passed the regular-file check.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileStatus.h"
#include "platform/base/RegularFile.h"

namespace platform {

int64_t CreationTimeOf(const struct statx& status) {
    // The mask decides, not the value: a birth time of 0 is valid if the bit is set.
    if ((status.stx_mask & STATX_BTIME) != 0)
        return status.stx_btime.tv_sec;
    return status.stx_mtime.tv_sec;
}

std::optional<int64_t> FileCreationTime(const std::string& path) {
    base::ScopedFd fd = base::OpenRegularFile(path.c_str(), O_RDONLY);
    if (!fd.Valid())
        return std::nullopt;
    struct statx status {};
    if (!FileStatusAt(fd.Get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MTIME | STATX_BTIME, status))
        return std::nullopt;
    return CreationTimeOf(status);
}

}  // namespace platform
