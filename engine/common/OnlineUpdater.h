// Where the programs find the online updater: the system's own registry file names it (the
// programs run with raised rights, and the user's file is the user's to write), and it starts only
// when no other user can change it.
#pragma once

#include <optional>
#include <string>

#include "platform/ProgramSafety.h"

namespace engine {

inline constexpr char kOnlineUpdateKey[] = "SOFTWARE\\Quorvane\\OnlineUpdate";
inline constexpr char kOnlineUpdateValue[] = "Path";

// The updater's path as the system's registry file names it; nothing when none is named (or the
// name is longer than a path can be there).
std::optional<std::string> RegisteredOnlineUpdater();

// The registered updater when it is safe to start with the program's rights; nothing otherwise,
// with why (empty when none is registered).
std::optional<platform::SafeProgram> SafeOnlineUpdater(std::string& why);

}  // namespace engine
