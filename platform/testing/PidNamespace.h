// A process-id namespace of its own for the children a test's process starts from now on, so that
// the first of them is pid 1 there, as a program started in a container is; and a mount namespace
// of its own, in which a test may hide a file system (as /proc) from what it runs.
#pragma once

namespace fwtest {

// Makes the namespace; where this process may not (it is not root), it makes a user namespace of
// its own first, with its user and group mapped to themselves. For a forked child only: it cannot
// be undone, and a process with more than one thread cannot make a user namespace. False where no
// namespace can be made here.
bool NewPidNamespace();

// The same for a mount namespace, whose mounts are private: what the process mounts from now on
// reaches no other process. False where none can be made here.
bool NewMountNamespace();

}  // namespace fwtest
