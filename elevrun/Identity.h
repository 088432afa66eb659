// What the elevation library asks the system about the running process and the accounts: the
// effective user and capabilities, the accounts and their groups, the host name. Tests replace it
// with a fake.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace elevrun {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;  // primary group
};

class Identity {
public:
    virtual ~Identity() = default;
    virtual uid_t EffectiveUid() const = 0;
    // The capability (CAP_* number) is in the effective set.
    virtual bool HasEffectiveCapability(int capability) const = 0;
    // FUSEWRIGHT_EMULATOR names an emulator root: no real writer is used.
    virtual bool EmulatorSelected() const = 0;
    // The process was started by the relaunch (pkexec sets PKEXEC_UID).
    virtual bool StartedByRelaunch() const = 0;
    // The login name of the real user; empty when it cannot be found.
    virtual std::string ProcessUserName() const = 0;
    virtual std::string HostName() const = 0;
    virtual std::optional<Account> LookupAccount(const std::string& name) const = 0;
    // Every group of the account (its primary group included).
    virtual std::vector<gid_t> GroupsOf(const std::string& name, gid_t primary) const = 0;
    virtual std::optional<gid_t> GroupId(const std::string& group) const = 0;
    virtual std::string GroupName(gid_t gid) const = 0;
};

}  // namespace elevrun
