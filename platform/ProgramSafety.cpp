/*
 * Resolves the path with realpath, then puts the file and each folder above it, up to and
 * including the root, through one owner and mode check. The first entry that fails ends the walk,
 * and why is empty exactly when a program is returned.
 */
#include "platform/ProgramSafety.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Why st lets someone other than root or owner change the entry at path; empty when nobody can.
std::string OpenToOthers(const std::string& path, const struct stat& st, uid_t owner) {
    // Tested before the mode bits, since an owner can chmod the entry at will.
    if (st.st_uid != 0 && st.st_uid != owner)
        return path + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::string();
    // Folders only: on a regular file the sticky bit stops no writes.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
        return std::string();
    return path + " can be written by other users";
}

}  // namespace

std::optional<SafeProgram> CheckSafeToElevate(const std::string& path, uid_t owner, std::string& why) {
    why.clear();
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        why = path + ": " + std::strerror(path.empty() ? ENOENT : errno);
        return std::nullopt;
    }
    std::string current = resolved;
    struct stat st {};
    if (stat(current.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = current + " is not a program file";
        return std::nullopt;
    }
    why = OpenToOthers(current, st, owner);
    if (!why.empty())
        return std::nullopt;
    std::string folder = current;
    while (folder != "/") {
        const size_t slash = folder.rfind('/');
        // /usr/bin/tool gives /usr/bin, /usr, then "/"; cutting at slash 0 would leave an empty
        // path, which stat rejects.
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        if (stat(folder.c_str(), &st) != 0) {
            why = folder + ": " + std::strerror(errno);
            return std::nullopt;
        }
        why = OpenToOthers(folder, st, owner);
        if (!why.empty())
            return std::nullopt;
    }
    return SafeProgram{current};
}

}  // namespace platform
