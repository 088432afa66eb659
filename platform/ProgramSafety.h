// Whether a program may be started with raised rights: a program that another user can change
// (its file, or any folder on its path) would run that user's code with them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct SafeProgram {
    std::string path;  // the program's absolute path, links resolved: what is started
};

// The resolved program when it is a regular file and it and every folder above it belong to root
// or to owner and no one else can write them; a folder that others can write counts only with its
// sticky bit (there only an entry's owner may rename or remove it). Otherwise nothing, and why says
// what is wrong.
std::optional<SafeProgram> CheckSafeToElevate(const std::string& path, uid_t owner, std::string& why);

}  // namespace platform
