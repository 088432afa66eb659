// Parts of a test run as another user than the test's: ids that no account of the machine has
// (a process may run as one all the same), and a forked child that takes such an identity. Taking
// one needs root; tests that need another user skip where the child reports kCannotBecomeUser.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace fwtest {

// A user id no account of this machine has, or a group id no group has, that is not in taken; it
// is added to taken, so that ids asked for one after another differ.
uid_t UnusedUserId(std::vector<uint32_t>& taken);
gid_t UnusedGroupId(std::vector<uint32_t>& taken);

// The exit code of a child that could not take the identity it was given.
inline constexpr int kCannotBecomeUser = 77;

// Runs body in a forked child as user, with group as its group and groups as its supplementary
// groups, and gives the child's exit code as ExitCodeWithin does (kCannotBecomeUser when the
// identity could not be taken; body may give it too, for a check of its own that finds the
// identity of no use here). A check that fails in body fails the calling test, as there.
int ExitCodeAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                   const std::function<int()>& body);

}  // namespace fwtest
