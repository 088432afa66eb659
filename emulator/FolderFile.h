// The files the emulator keeps in a writer's folder (its state, its command log, its memories, the
// images and the chip it holds, its lock and its restarting mark) are its own: each is opened only
// where it is a regular file, never through a link in its place, and never waiting for what stands
// there instead (a fifo that nobody writes, a device), and read no further than a bound of its
// own. Anything there but a regular file is a failure named with the file and its cause; only
// "no such file" is absence.
//
// Each is opened relative to its folder, which the operation opened once, without following a
// link, from the descriptor of the folder above it (the root, or the boards' folder): what takes
// the folder's place later (a link into another root, say) is never reached.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/ScopedFd.h"

namespace emulator {

// An open folder whose files are opened relative to it: its descriptor (not owned: the operation
// that opened the folder holds it) and its path, which names its files in messages. ByPath() is
// no folder: the names given with it are whole paths, each looked up afresh.
struct Folder {
    int fd = AT_FDCWD;
    std::string path;

    static Folder ByPath() { return Folder(); }
    // The path of the file name of the folder.
    std::string PathOf(const std::string& name) const { return path.empty() ? name : path + "/" + name; }
};

// Opens the file name of the folder as base::OpenRegularFileAt does, a link in its place refused
// (ELOOP); with O_CREAT a file made there gets mode 0644.
base::ScopedFd OpenFolderFile(const Folder& folder, const std::string& name, int flags,
                              struct stat* status = nullptr);
// The same for the file at path.
base::ScopedFd OpenFolderFile(const std::string& path, int flags, struct stat* status = nullptr);
// The content of the file name of the folder, opened as above: at most limit bytes, a larger file
// refused with EFBIG before anything of it is read (see base::ReadRegularFile). False with errno.
bool ReadFolderFile(const Folder& folder, const std::string& name, uint64_t limit,
                    std::vector<uint8_t>& bytes);

// The cause of a failure with errno cause at the file name of the folder: what stands there where
// that is no regular file ("it is a fifo, not a regular file"), else the system's error text.
std::string FileCause(const Folder& folder, const std::string& name, int cause);
std::string FileCause(const std::string& path, int cause);
// "cannot <verb> <path>: <its cause>".
std::string FileFailure(const std::string& verb, const Folder& folder, const std::string& name, int cause);
std::string FileFailure(const std::string& verb, const std::string& path, int cause);
// "<path> is a symbolic link, which is not followed": a link in the place of a writer's or a
// board's folder, or of a folder of the boards' tree.
std::string LinkNotFollowed(const std::string& path);
// "cannot read <path>: it is no folder": a file in the place of a writer's or a board's folder.
std::string NotAFolder(const std::string& path);

}  // namespace emulator
