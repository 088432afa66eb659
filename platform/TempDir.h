// One private temporary folder per process (mkdtemp under $TMPDIR or /tmp, mode 0700), made on
// first use and removed with everything in it at exit. Fixed file names live inside it. Its name
// carries the owner's process id ("fusewright-<pid>-XXXXXX"), and it holds the owner's mark, a
// file the owner keeps locked while it lives, so that the folders of processes that were killed
// can be told from live ones and swept, also from another process-id namespace.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The name of the owner's mark inside the folder.
inline constexpr char kPrivateFolderMark[] = ".owner";

// The folder with a trailing '/'; empty when it cannot be made.
const std::string& PrivateTempDir();

// The user's temporary folder the private one is made in ($TMPDIR when that names a folder by an
// absolute path, else /tmp), with a trailing '/'. What is written there outlives the program.
std::string UserTempDir();
// The folder a failure to write a temporary file is blamed on: the private folder, or the user's
// folder it is made in when there is none.
std::string TempFilesFolder();

// A path for a fixed name inside the private folder.
std::string TempPath(const std::string& name);

// Creates a new uniquely named file "<prefix>XXXXXX" inside the private folder with
// O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600. Returns the open descriptor (the caller closes it) and
// sets path; -1 on failure.
int CreateTempFile(const std::string& prefix, std::string& path);

// A new file of CreateTempFile holding exactly the bytes: its path, or empty (and no file left
// behind) when it cannot be written whole. error, when given, receives the system's error of the
// call that failed (0 on success).
std::string WriteTempFile(const std::string& prefix, const void* data, size_t size, int* error = nullptr);

// Which file of its name a named file may replace.
enum class NamedFileReplace {
    Never,         // none: a file of that name refuses the name
    OwnNamedFile,  // the one an earlier named file of this process left under that name, unchanged
};

// A new file of that name directly inside the private folder, holding exactly the bytes, created
// with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600: its path, or empty (and no file left behind) when the
// name is not one usable component (empty, longer than NAME_MAX, beginning with '.', holding '/',
// '\' or a zero byte), a file of that name exists that it may not replace, or it cannot be written
// whole. With OwnNamedFile, a file this function made earlier under that name (the same file, not
// one put there since) is replaced in one step: the new content is written beside it and renamed
// over it. No other file is ever replaced. error, when given, receives the system's error of the
// call that failed (EEXIST for a name taken, EINVAL for a name refused; 0 on success).
std::string WriteNamedTempFile(const std::string& name, const void* data, size_t size,
                               NamedFileReplace replace = NamedFileReplace::Never, int* error = nullptr);

// A sentence for the user where the temporary folder is the cause of a failure, naming the
// folder (the private one, or the user's folder it is made in when there is none) and the
// system's error: "The temporary folder /tmp/x/ cannot take <what> (No space left on device)."
std::string TempFolderCannotTake(const std::string& what, int error);

// Whether the path names a file directly inside the private folder: the only files a program
// deletes or replaces on its own.
bool InPrivateTempDir(const std::string& path);

// Removes the folder now (also done at exit); the next use makes a new one. On a file system that
// keeps a removed open file under a hidden name until its last close (FUSE, NFS), a file of the
// folder still open (here or in another process) keeps the folder, without its mark: the removal
// gives up after a few tries, and a later sweep removes it.
void RemovePrivateTempDir();

// Removes, with everything in them, the private folders of that name pattern beside this
// process's own whose owner is gone: nobody holds the lock of its mark (a folder without a mark,
// of an earlier build, goes when it has not changed for a long while and no process of the id in
// its name exists). Folders of other users, links and other names are left alone. Returns how
// many were removed.
int SweepStalePrivateTempDirs();

}  // namespace platform
