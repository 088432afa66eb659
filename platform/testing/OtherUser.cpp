#include "platform/testing/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/testing/Deadline.h"

namespace fwtest {
namespace {

// Time enough for any test's part as another user; the alarm only ends a child that hangs.
constexpr unsigned kChildSeconds = 120;

template <typename Lookup>
uint32_t UnusedId(Lookup lookup, std::vector<uint32_t>& taken) {
    for (uint32_t id = 200000 + static_cast<uint32_t>(getpid()) % 100000;; ++id) {
        if (lookup(id) == nullptr && std::find(taken.begin(), taken.end(), id) == taken.end()) {
            taken.push_back(id);
            return id;
        }
    }
}

}  // namespace

uid_t UnusedUserId(std::vector<uint32_t>& taken) {
    return UnusedId([](uint32_t id) { return getpwuid(id); }, taken);
}

gid_t UnusedGroupId(std::vector<uint32_t>& taken) {
    return UnusedId([](uint32_t id) { return getgrgid(id); }, taken);
}

int ExitCodeAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                   const std::function<int()>& body) {
    return ExitCodeWithin(kChildSeconds, [&] {
        // Groups first: once the user is another, the groups may no longer be changed.
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(user, user, user) != 0)
            return kCannotBecomeUser;
        return body();
    });
}

}  // namespace fwtest
