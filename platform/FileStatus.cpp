/*
 * Asks statx for a file's status and falls back to fstatat where statx is refused, filling the
 * same structure from the older one.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

struct statx_timestamp TimestampOf(const struct timespec& time) {
    struct statx_timestamp stamp {};
    stamp.tv_sec = time.tv_sec;
    stamp.tv_nsec = static_cast<uint32_t>(time.tv_nsec);
    return stamp;
}

}  // namespace

bool FileStatusAt(int folderFd, const char* name, int flags, unsigned wanted, struct statx& status) {
    status = {};
    if (statx(folderFd, name, flags, wanted, &status) == 0)
        return true;
    // Other errors, such as ENOENT, concern the file itself, and fstatat would not help.
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL)
        return false;
    struct stat old {};
    // fstatat does not know the sync flags and could reject them, so they are masked out.
    if (fstatat(folderFd, name, &old, flags & ~AT_STATX_SYNC_TYPE) != 0)
        return false;
    // Replaces the mask so that it names just the fields copied here; without STATX_BTIME in it,
    // callers can tell that the zeroed birth time is no real one.
    status.stx_mask = STATX_BASIC_STATS;
    status.stx_blksize = static_cast<uint32_t>(old.st_blksize);
    status.stx_nlink = static_cast<uint32_t>(old.st_nlink);
    status.stx_uid = old.st_uid;
    status.stx_gid = old.st_gid;
    status.stx_mode = static_cast<uint16_t>(old.st_mode);
    status.stx_ino = old.st_ino;
    status.stx_size = static_cast<uint64_t>(old.st_size);
    status.stx_blocks = static_cast<uint64_t>(old.st_blocks);
    status.stx_atime = TimestampOf(old.st_atim);
    status.stx_mtime = TimestampOf(old.st_mtim);
    status.stx_ctime = TimestampOf(old.st_ctim);
    status.stx_rdev_major = major(old.st_rdev);
    status.stx_rdev_minor = minor(old.st_rdev);
    status.stx_dev_major = major(old.st_dev);
    status.stx_dev_minor = minor(old.st_dev);
    return true;
}

}  // namespace platform
