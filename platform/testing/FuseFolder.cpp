#include "platform/testing/FuseFolder.h"

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/testing/RunProgram.h"

namespace fwtest {
namespace {

// The program of that name on the search path, or empty.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    folders += ":/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        end = end == std::string::npos ? folders.size() : end;
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

}  // namespace

FuseFolder::FuseFolder() : scratch_("fw-fuse") {
    if (scratch_.Path().empty()) {
        why_ = "no test folder";
        return;
    }
    const std::string bindfs = FindProgram("bindfs");
    if (bindfs.empty()) {
        why_ = "bindfs (a FUSE file system) is not installed";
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
    // bindfs puts itself in the background once the file system is mounted.
    const ProcessResult mounted = RunProgram({bindfs, Backing(), mount}, scratch_.Path());
    if (mounted.exitCode != 0) {
        why_ = "bindfs cannot mount here: " + mounted.err;
        return;
    }
    path_ = mount;
}

FuseFolder::~FuseFolder() {
    if (path_.empty())
        return;
    if (umount2(path_.c_str(), MNT_DETACH) != 0) {
        for (const char* name : {"fusermount3", "fusermount"}) {
            const std::string program = FindProgram(name);
            if (!program.empty() && RunProgram({program, "-u", "-z", path_}, scratch_.Path()).exitCode == 0)
                break;
        }
    }
}

}  // namespace fwtest
