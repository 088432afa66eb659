// The hidden folders of the emulator's operations, and the end of a writer's or a legacy board's
// folder. A plug builds a writer under a hidden name and shows it by one rename to its serial; an
// unplug hides it by one rename and removes it after. Every plug and unplug holds the lock over
// the folders it changes while it builds or hides, so a hidden folder that one of them finds under
// that lock is what an operation that was killed, or that let go of the lock and was ending, left:
// it is cleared then.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace emulator {

// "<parent>/.<kind>-<name>-<pid>-<64 random bits>": the pid tells whose it was, the random part
// keeps it apart from those of every other process, whatever its pid (unpluggers that are each
// pid 1 of a namespace of their own share one).
std::string HiddenFolderName(const std::string& parent, const std::string& kind, const std::string& name);
// The kinds of hidden folders.
inline constexpr char kBuiltKind[] = "plug";
inline constexpr char kMovedKind[] = "unplugged";

// The lstat of path: 0 where it is there (st filled in), else the errno. ENOENT is the one answer
// that means nothing is there; any other is a failure to be reported with its cause.
int LookAt(const std::string& path, struct stat& st);

// Adds one failure to a text of them, "; " between two.
void AddProblem(std::string& problems, const std::string& problem);

// Whether a name of a folder's entries is a hidden folder of an operation.
bool IsHiddenFolderName(const std::string& name);
// Removes the hidden folders of operations that the folder root holds. Under the lock over that
// folder. root is followed where it is a link (a root named through a link is the folder it leads
// to).
void ClearHiddenFolders(const std::string& root);
// The same for the open folder folderFd.
void ClearHiddenFolders(int folderFd);

struct RetiredFolder {
    bool noState = false;   // the folder is known to have held no state file: it was no whole writer
                            // or board
    bool nameFree = false;  // nothing is left under the folder's name
    bool ended = false;     // the folder is no writer or board any more: moved away, or its state
                            // removed where it stays
    int cause = 0;          // the errno of a failed move
};

// Ends folder while the lock that guards its name is held; letGo lets go of that lock (and of any
// other the caller holds for it). The folder is moved by one rename to a hidden name beside it:
// from then on it is no writer or board, for anyone waiting on a lock too, and the name is free for
// the next plug at once, also where a file system keeps a removed file while someone holds it open
// (FUSE). The locks are let go next (a lock file may be one of the folder's, which must not keep
// it either), and the moved folder removed after; what cannot be removed yet (a file held open on
// FUSE) goes at a later operation. A folder that cannot be moved for want of room loses its state
// file and is removed in place before the locks go: without its state it is ended, also where a
// held file keeps what is left of it (a later operation clears that). One the process may not
// change stays whole.
RetiredFolder RetireFolder(const std::string& folder, const std::function<void()>& letGo);

// Ends a hidden folder a plug built and did not show: letGo, then its removal (a later operation
// clears what is left). serialFolder is the name it was built for, which the unplug seam is given.
void DiscardBuiltFolder(const std::string& built, const std::string& serialFolder,
                        const std::function<void()>& letGo);

}  // namespace emulator
