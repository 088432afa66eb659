#include "platform/testing/PidNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace fwtest {
namespace {

bool WriteWhole(const char* path, const std::string& text) {
    base::ScopedFd fd(::open(path, O_WRONLY | O_CLOEXEC));
    return fd.Valid() && base::WriteFull(fd.Get(), text.data(), text.size());
}

}  // namespace

bool NewPidNamespace() {
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    if (unshare(CLONE_NEWPID) == 0)
        return true;
    return unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0 && WriteWhole("/proc/self/setgroups", "deny") &&
           WriteWhole("/proc/self/uid_map", user + " " + user + " 1\n") &&
           WriteWhole("/proc/self/gid_map", group + " " + group + " 1\n");
}

}  // namespace fwtest
