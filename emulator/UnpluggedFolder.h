// The end of a writer's or a legacy board's folder: at an unplug, and after a plug that failed
// half-way. The writers and the boards go the same road.
#pragma once

#include <string>

namespace emulator {

class WriterLock;

struct RetiredFolder {
    bool hadState = false;  // the folder held a state file: it was a plugged writer or board
    bool nameFree = false;  // nothing is left under the folder's name
};

// Ends folder while lock, the lock that guards its name, is held. Its state file goes first: the
// folder is then no writer or board any more, for anyone waiting on the lock too. Still under the
// lock, the folder is moved out of its name to a hidden one beside it that no other process uses
// (it has a random part: unpluggers that are each pid 1 of a namespace of their own share a pid),
// so that nobody else moves or removes it and the name is free for the next plug at once, also
// where a file system keeps a removed file while someone holds it open (FUSE): a file another
// process holds would keep the folder, and its serial could not be plugged again. The lock is let
// go next (its file may be one of the folder's, which it must not keep either), and the moved
// folder removed after; what a holder keeps of it goes with the root. A folder that cannot be moved
// is removed in place, before the lock goes.
RetiredFolder RetireFolder(const std::string& folder, WriterLock& lock);

}  // namespace emulator
