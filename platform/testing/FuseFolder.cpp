#include "platform/testing/FuseFolder.h"

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/Spawn.h"

namespace fwtest {

FuseFolder::FuseFolder() : scratch_("fw-fuse") {
    if (scratch_.Path().empty()) {
        why_ = "no test folder";
        return;
    }
    // A FUSE mount over a FUSE folder passes on what the outer one keeps of a file's attributes:
    // it would not be what the tests of such a file system expect.
    struct statfs outer {};
    if (statfs(scratch_.Path().c_str(), &outer) != 0 || outer.f_type == FUSE_SUPER_MAGIC) {
        why_ = "the test folder " + scratch_.Path() + " is on a FUSE file system already";
        return;
    }
    const std::string mount = scratch_ / "mount";
    if (mkdir(Backing().c_str(), 0700) != 0 || mkdir(mount.c_str(), 0700) != 0) {
        why_ = "cannot make the folders of the mount";
        return;
    }
    // bindfs (found on PATH) puts itself in the background once the file system is mounted.
    platform::SpawnOptions options;
    options.captureOutput = true;
    const platform::SpawnResult mounted = platform::Spawn({"bindfs", Backing(), mount}, options);
    if (!mounted.started) {
        why_ = "bindfs (a FUSE file system) cannot be started: " + mounted.error;
        return;
    }
    if (mounted.exitCode != 0) {
        why_ = "bindfs cannot mount here: " + mounted.output;
        return;
    }
    path_ = mount;
}

FuseFolder::~FuseFolder() {
    if (path_.empty())
        return;
    if (umount2(path_.c_str(), MNT_DETACH) != 0) {
        platform::SpawnOptions quiet;
        quiet.discardOutput = true;
        for (const char* name : {"fusermount3", "fusermount"}) {
            if (platform::Spawn({name, "-u", "-z", path_}, quiet).exitCode == 0)
                break;
        }
    }
}

}  // namespace fwtest
