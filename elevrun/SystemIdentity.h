// The identity of the running process from the system: capget, the password and group databases,
// getgrouplist, gethostname.
#pragma once

#include "elevrun/Identity.h"

namespace elevrun {

class SystemIdentity final : public Identity {
public:
    uid_t EffectiveUid() const override;
    bool HasEffectiveCapability(int capability) const override;
    bool EmulatorSelected() const override;
    bool StartedByRelaunch() const override;
    std::string ProcessUserName() const override;
    std::string HostName() const override;
    std::optional<Account> LookupAccount(const std::string& name) const override;
    std::vector<gid_t> GroupsOf(const std::string& name, gid_t primary) const override;
    std::optional<gid_t> GroupId(const std::string& group) const override;
    std::string GroupName(gid_t gid) const override;
};

}  // namespace elevrun
