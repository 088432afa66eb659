#include "platform/testing/PidNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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

// The namespaces of flags, in a user namespace of the process's own where it may not make them
// otherwise.
bool NewNamespaces(int flags) {
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    if (unshare(flags) == 0)
        return true;
    return unshare(CLONE_NEWUSER | flags) == 0 && WriteWhole("/proc/self/setgroups", "deny") &&
           WriteWhole("/proc/self/uid_map", user + " " + user + " 1\n") &&
           WriteWhole("/proc/self/gid_map", group + " " + group + " 1\n");
}

}  // namespace

bool NewPidNamespace() {
    return NewNamespaces(CLONE_NEWPID);
}

bool NewMountNamespace() {
    return NewNamespaces(CLONE_NEWNS) && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace fwtest
