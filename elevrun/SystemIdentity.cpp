/*
 * Answers the library's questions from the system: ids, capabilities and the host name from the
 * kernel, two facts from environment variables, and users and groups from the C library's account
 * database. The queries for a single user or group share LookUp, which only manages the buffer;
 * each lambda copies its answer out before that buffer is freed. GroupsOf grows its own list
 * instead. What cannot be found comes back empty or false.
 */
#include "elevrun/SystemIdentity.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace elevrun {

namespace {

// Calls a reentrant database lookup with a buffer that grows while the record does not fit.
template <typename Lookup>
bool LookUp(Lookup lookup) {
    // The lambda runs again for each size, doubling from 16 KiB up to 16 MiB. A record that does
    // not exist can give rc 0 as well, so the lambdas go by the result pointer, not by the return
    // code alone.
    std::vector<char> buffer(16384);
    for (;;) {
        const int rc = lookup(buffer.data(), buffer.size());
        if (rc != ERANGE)
            return rc == 0;
        if (buffer.size() >= (size_t{1} << 24))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

uid_t SystemIdentity::EffectiveUid() const {
    return geteuid();
}

bool SystemIdentity::HasEffectiveCapability(int capability) const {
    // The set comes as two 32-bit words: capability 17 is bit 17 of the first, and 40 would be bit
    // 8 of the second. This range keeps the index inside them.
    if (capability < 0 || capability >= 64)
        return false;
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool SystemIdentity::EmulatorSelected() const {
    const char* root = getenv("FUSEWRIGHT_EMULATOR");
    return root != nullptr && *root != '\0';
}

bool SystemIdentity::StartedByRelaunch() const {
    const char* uid = getenv("PKEXEC_UID");
    return uid != nullptr && *uid != '\0';
}

std::string SystemIdentity::ProcessUserName() const {
    std::string name;
    LookUp([&](char* buffer, size_t size) {
        passwd pw{};
        passwd* result = nullptr;
        const int rc = getpwuid_r(getuid(), &pw, buffer, size, &result);
        if (rc == 0 && result != nullptr && pw.pw_name != nullptr)
            name = pw.pw_name;
        return rc;
    });
    return name;
}

std::string SystemIdentity::HostName() const {
    char name[256] = {};
    // The last byte is held back and stays zero, so the name is terminated even if it was cut.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

std::optional<Account> SystemIdentity::LookupAccount(const std::string& name) const {
    if (name.empty())
        return std::nullopt;
    std::optional<Account> account;
    LookUp([&](char* buffer, size_t size) {
        passwd pw{};
        passwd* result = nullptr;
        const int rc = getpwnam_r(name.c_str(), &pw, buffer, size, &result);
        if (rc == 0 && result != nullptr)
            account = Account{pw.pw_uid, pw.pw_gid};
        return rc;
    });
    return account;
}

std::vector<gid_t> SystemIdentity::GroupsOf(const std::string& name, gid_t primary) const {
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
        // When the list is too short, getgrouplist puts the needed number in count: 100 groups
        // fail with room for 64, and the next call has room for 100. If count did not grow,
        // another call would fail the same way without end.
        if (count <= static_cast<int>(groups.size()))
            return {};  // cannot tell: no group
        groups.resize(static_cast<size_t>(count));
    }
    // count now holds the number found, so 5 groups shrink the 64 slots to 5; leftover zeros would
    // read as membership in group 0.
    groups.resize(static_cast<size_t>(count));
    return groups;
}

std::optional<gid_t> SystemIdentity::GroupId(const std::string& group) const {
    if (group.empty())
        return std::nullopt;
    std::optional<gid_t> gid;
    LookUp([&](char* buffer, size_t size) {
        struct group gr {};
        struct group* result = nullptr;
        const int rc = getgrnam_r(group.c_str(), &gr, buffer, size, &result);
        if (rc == 0 && result != nullptr)
            gid = gr.gr_gid;
        return rc;
    });
    return gid;
}

std::string SystemIdentity::GroupName(gid_t gid) const {
    std::string name;
    LookUp([&](char* buffer, size_t size) {
        struct group gr {};
        struct group* result = nullptr;
        const int rc = getgrgid_r(gid, &gr, buffer, size, &result);
        if (rc == 0 && result != nullptr && gr.gr_name != nullptr)
            name = gr.gr_name;
        return rc;
    });
    return name;
}

}  // namespace elevrun
