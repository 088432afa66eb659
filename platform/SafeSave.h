// The one way a user's file is saved. The new content goes into a file beside the target (an
// unnamed one where the file system can make it, else a hidden name of the save's own made
// exclusively; see IsSaveTemporaryName), is flushed and synced, and only then renamed over the
// target. The target is never deleted or truncated first, so a kill, a full disk or a refusal at
// any step leaves the earlier file as it was, and a failed save leaves no temporary file behind.
// A replaced file keeps its permission bits, and its group where the saver may give it that group
// (for root, its owner and group); a new one gets 0666 less the umask; a symbolic link stays a
// link and the file it leads to is replaced (another user's link in a shared sticky folder such as
// /tmp is not followed, as the kernel follows none there).
//
// A killed save leaves its temporary behind. A later save in the same folder removes it where that
// save runs as the temporary's owner, as no save removes another user's file, and nothing but such
// temporaries is removed. A temporary is its saver's, except where root's save gives it another
// owner: the temporary of a file root replaces takes that file's owner, and that of a new file
// root saves with SaveOptions::owner takes that owner. A killed root save of such a file leaves a
// temporary that only that user's later save in the folder removes. One its owner may neither read
// nor write (of a replaced file of mode 0000 or 0020) cannot have its lock tried, so no save
// removes it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/base/ScopedFd.h"

namespace platform {

struct SaveOptions {
    mode_t newFileMode = 0666;  // for a file that did not exist (the umask applies)
    bool createFolders = false;
    mode_t folderMode = 0755;  // for folders made on the way (the umask applies)
    // The content is a program: whoever may read the file may also run it (a replaced file keeps
    // its other bits; a new one gets newFileMode, where the execute bits belong).
    bool program = false;
    // Owner given to new files and folders; -1 keeps the creator's.
    uid_t owner = static_cast<uid_t>(-1);
    gid_t group = static_cast<gid_t>(-1);
    // A writable file in a folder that cannot be written is rewritten in place: room for the new
    // content is reserved first and the old content, kept in memory, is put back when the write
    // fails. Without it such a save fails (SaveFailure::FolderLocked).
    bool inPlaceWhenFolderLocked = false;
};

enum class SaveFailure {
    None,
    BadPath,       // empty, a folder or device in the target's place, or a link not followed
    FolderLocked,  // the folder cannot take a new file (while the file itself might be writable)
    TargetLocked,  // the existing file may not be written
    NoRoom,        // the file system is full (or a quota is used up)
    Failed,        // any other failure of the system
};

class SafeSave {
public:
    explicit SafeSave(const std::string& path, const SaveOptions& options = {});
    // Without a successful Commit the temporary file goes and the target stays as it was.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Whether the save can go on: every earlier step succeeded.
    bool Ok() const { return failure_ == SaveFailure::None; }
    SaveFailure Failure() const { return failure_; }
    // The system's error number of the first failure (0 when none).
    int Error() const { return error_; }
    // The file that is replaced: the path with symbolic links followed.
    const std::string& Target() const { return target_; }

    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Writes at an offset of the new file, for writers that do not write in order (not in place).
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    // A stdio stream whose output goes through Write, for writers that speak stdio. It belongs to
    // this object: do not close it.
    FILE* Stream();
    // Flushes and syncs the content and renames it over the target. True when the target now holds
    // the new content.
    bool Commit();

private:
    void Fail(SaveFailure failure, int error);
    void Open(const std::string& path, const SaveOptions& options);
    bool CommitInPlace();
    bool CloseStream();
    void Abandon();

    std::string target_;
    std::string folder_;
    std::string tempPath_;  // empty while the new file has no name
    base::ScopedFd fd_;
    FILE* stream_ = nullptr;
    bool inPlace_ = false;
    bool locked_ = false;  // the new file holds its lock (a linked name then needs no grace time)
    mode_t keptBits_ = 0;  // a replaced file's bits, set again at the commit where they hold set-id bits
    std::string pending_;  // the content of an in-place save, written at Commit
    uint64_t written_ = 0;
    bool committed_ = false;
    SaveFailure failure_ = SaveFailure::None;
    int error_ = 0;
};

// Saves the bytes whole at path. False on any failure, with the earlier file as it was; failure
// and error (when given) say why.
bool SaveFile(const std::string& path, const void* data, size_t size, const SaveOptions& options = {},
              SaveFailure* failure = nullptr, int* error = nullptr);
inline bool SaveFile(const std::string& path, const std::string& text, const SaveOptions& options = {},
                     SaveFailure* failure = nullptr, int* error = nullptr) {
    return SaveFile(path, text.data(), text.size(), options, failure, error);
}

// A sentence for the user about a failed save of path, e.g. "The folder of /x/a.ini cannot be
// written: Permission denied."
std::string SaveFailureText(const std::string& path, SaveFailure failure, int error);

// Whether a name in a folder (a name, not a path) is one a save gives its temporary file beside
// the target <name>. Two forms tell how the file was made:
//   .<name>.fwsave-<pid>-<n>        linked from an unnamed file its saver had locked before;
//   .<name>.fwsave-named-<pid>-<n>  made with its name, on a file system without unnamed files
//                                   (locked a moment after), or one whose lock could not be taken;
// <pid> is the saver's process id in its own namespace and <n> a count of its temporaries, which
// starts at a random value in each process, both written without leading zeros. A target name
// too long to fit is cut (at a character's start) in the temporary's name. Only names a save
// writes are taken: those SaveTemporaryName gives.
bool IsSaveTemporaryName(const std::string& name);

// The name of a temporary beside the target named target (a name, not a path): of the named form or
// the linked one, with the saver's process id and the count of its temporaries, the target's name cut
// where it would not leave room for the rest.
std::string SaveTemporaryName(const std::string& target, bool named, uint32_t saver, uint32_t count);

// Removes the temporaries that their savers left behind in the folder: names of the forms above
// only, each a regular file of this process's user with no other link, whose lock no one holds
// (a saver keeps it until its file is renamed or removed). A linked one goes as soon as its lock
// is free, whatever id its name carries; a named one only once it has not changed for
// kOwnerLockGraceSeconds, whatever its id (its saver made it before it locked it, and the id of a
// saver in another process-id namespace tells nothing here). A temporary takes the mode bits of
// the file it replaces; it goes where they let its owner read it or write it (a write-only file's),
// but one its owner may do neither with (of a replaced file of mode 0000 or 0020) stays, as its
// lock cannot be tried, and root's sweep takes only root's own files. A file of any other name is
// never removed, whatever its age. Every save does this first in its folder. The links and owner
// are asked of the file system afresh, not from what it may keep of a file for a while (FUSE),
// where the process may call statx; where a filter refuses it, what the file system reports.
void RemoveStaleSaveTemporaries(const std::string& folder);

// ---- For tests ----

// The points of a save at which a test may stop or fail it.
enum class SaveStep {
    Create,  // before the new file is made beside the target
    Write,   // before each write into the new file (or into the target, in place)
    Sync,    // the content is written, before it is synced
    Rename,  // the new file has a name beside the target, before it is renamed over it
    Draw,    // the process's first temporary is being named: the count of its names is drawn
             // after this step (other threads of the process wait for it meanwhile). A hook runs
             // here under the guard that the process's other saves and its forks wait on: it must
             // not save or fork, nor wait without end for a thread that does
    Sweep,   // the removal of stale temporaries opened one, before it tries its lock (a non-zero
             // result leaves that file)
};
// Called at every step; a non-zero result fails the step with that error number as if the system
// had refused it. An empty hook removes it. Not for use by the programs.
using SaveStepHook = std::function<int(SaveStep step)>;
void SetSaveStepHook(SaveStepHook hook);

}  // namespace platform
