/*
 * Looks up the online updater's path in the machine-wide registry and passes it through
 * platform::CheckSafeToElevate before handing it to a caller.
 */
#include "engine/common/OnlineUpdater.h"

#include "platform/Registry.h"

namespace engine {
namespace {

constexpr size_t kMostUpdaterPath = 259;

}  // namespace

std::optional<std::string> RegisteredOnlineUpdater() {
    std::optional<std::string> path =
        platform::RegGetString(platform::Hive::LocalMachine, kOnlineUpdateKey, kOnlineUpdateValue);
    // A path of 260 bytes or more counts as no registration, like an empty one.
    if (!path || path->empty() || path->size() > kMostUpdaterPath) {
        return std::nullopt;
    }
    return path;
}

std::optional<platform::SafeProgram> SafeOnlineUpdater(std::string& why) {
    why.clear();
    const std::optional<std::string> path = RegisteredOnlineUpdater();
    if (!path) {
        return std::nullopt;
    }
    return platform::CheckSafeToElevate(*path, 0, why);
}

}  // namespace engine
