// Whole-file reads and the folder helpers of the platform layer's small text files (profiles,
// registry hives); they are replaced through SaveFile (platform/SafeSave.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/ScopedFd.h"

namespace platform {

enum class ReadStatus { Ok, Missing, Failed };

// Reads the whole file. Missing: the file or a folder on the way does not exist; Failed: it
// exists but cannot be read (no permission) or is no regular file (a folder, a fifo, a device),
// which is refused without waiting for it.
ReadStatus ReadTextFile(const std::string& path, std::string& text);
// The same for a binary file of any size, read straight into one buffer of the file's size.
ReadStatus ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);

// Makes the folder and its parents (mkdir -p). True when it exists afterwards.
bool MakeFolders(const std::string& folder, mode_t mode, uid_t owner = static_cast<uid_t>(-1),
                 gid_t group = static_cast<gid_t>(-1));

// The folder part of a path ("." when there is none) and the name part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// Whether the last name of a path, the '/' it ends in left out, is "." or "..". Such a path names
// no entry of the folder above it: the system reaches what it names through every name before it,
// links too, so a removal that must never follow a link refuses it.
bool EndsInDotName(const std::string& path);

// Holds an exclusive lock on the folder of a file for one read-modify-write, so that writers in
// this and other processes do not lose each other's updates. Readers need no lock.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const std::string& filePath);
    ~FileUpdateLock() = default;  // closing releases the lock
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

private:
    base::ScopedFd fd_;
};

// The names in an open folder other than "." and "..", read from its start in the order the folder
// lists them (none when it cannot be read). The descriptor stays open.
std::vector<std::string> FolderEntryNames(int folderFd);
// The same, saying whether the listing is whole: false, with errno, where the folder cannot be
// listed or its listing breaks off (names then holds what was read before).
bool ReadFolderEntryNames(int folderFd, std::vector<std::string>& names);

// Opens the folder that inside names below the open folder folderFd, its names ('/' between two)
// opened one at a time and none through a link: a link in the place of one of them is refused
// (errno ELOOP), as is anything else that is no folder (ENOTDIR) and a name "." or ".." (EINVAL).
// With make, each name is first made a folder (mode), one that is there already taken as it is.
// An empty inside opens folderFd again. An invalid descriptor where it cannot, errno saying why,
// and failedAt, when given, receiving inside up to the name that failed ("sys/class" where "class"
// of "sys/class/x" is a link).
base::ScopedFd OpenFolderBelow(int folderFd, const std::string& inside, bool make = false, mode_t mode = 0755,
                               std::string* failedAt = nullptr);

// Removes everything inside an open folder. Links are removed, never followed; read-only
// sub-folders are opened up first so their entries can go too (a sub-folder that stays gets its
// permission bits back). A sub-folder's mode is changed only through a descriptor of it opened
// without following a link, never by its name; one the remover may not read is reached for that
// through /proc, and without /proc it stays as it is. A sub-folder whose name keepFolder accepts
// stays with its content, and so do the folders above it.
void RemoveFolderContents(int folderFd, const std::function<bool(const std::string& name)>& keepFolder = {});
// The same for one entry of an open folder: a file or link is removed, a sub-folder with what it
// holds (unless keepFolder accepts its name). Here and in the removals by name below, name is the
// name of one entry: "." or "..", or a name holding a '/', would reach another folder, through
// links too, and is refused with errno EINVAL, nothing removed.
void RemoveFolderEntry(int folderFd, const std::string& name,
                       const std::function<bool(const std::string& name)>& keepFolder = {});

// Removes everything inside an open folder but the entries whose names keep accepts, at every
// level: a sub-folder that keeps such an entry stays, and so do the folders above it. Links are
// removed, never followed, as above; but this removal has the remover's rights alone: no mode is
// changed, and a sub-folder the remover may not list or empty stays with what it holds. True when
// every entry it removes is gone.
bool RemoveFolderContentsKeeping(int folderFd, const std::function<bool(const std::string& name)>& keep);
// The same for the folder name of the open folder parentFd, and then that folder itself (whatever
// its own name). False, with nothing removed, where name is no folder or no entry name (errno
// EINVAL); else true when the folder is gone.
bool RemoveFolderKeeping(int parentFd, const std::string& name,
                         const std::function<bool(const std::string& name)>& keep);

// Removes the folder name of the open folder parentFd with everything in it; a link or a file of
// that name is removed, never followed, and a folder without the owner's rights is given them
// first. A file system that keeps a file removed while open under a hidden name until its last
// close (FUSE, NFS) keeps the folder while such a file is open: the removal tries again a few
// times, a moment apart, and then gives up rather than wait for it. True when nothing of that
// name is left; false, with nothing removed, for a name that is no entry name (errno EINVAL).
bool RemoveFolderTree(int parentFd, const std::string& name);
// The same for a path; false, with nothing removed, for one without a last name or one that ends in
// "." or "..".
bool RemoveFolderTree(const std::string& path);

// For tests: hook(folderFd, name) runs in each removal above when the entry name of the open
// folder folderFd was looked at and found to be a folder, before that folder is opened or its mode
// changed, so that a test can put something else in its place there. Null removes it. Not for
// use by the programs.
using FolderLookedHook = void (*)(int folderFd, const char* name);
void SetFolderLookedHook(FolderLookedHook hook);

}  // namespace platform
