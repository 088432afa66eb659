#include "platform/Module.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "FwVersion.h"
#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// A version part the build left empty counts as 0.
#define FW_VERSION_PART(x) static_cast<uint16_t>(x + 0)

struct State {
    std::mutex mutex;
    std::string programPath;  // read once from /proc/self/exe
    bool programPathRead = false;
    std::string overridePath;
    std::optional<VersionRecord> overrideVersion;
};

State& GetState() {
    static base::NeverDestroyed<State> state;
    return state.Get();
}

std::string ReadProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string ProgramPath() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.overridePath.empty())
        return state.overridePath;
    if (!state.programPathRead) {
        state.programPath = ReadProgramPath();
        state.programPathRead = true;
    }
    return state.programPath;
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFileName() {
    std::string path = ProgramPath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

VersionRecord FileVersion() {
    State& state = GetState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.overrideVersion)
            return *state.overrideVersion;
    }
    VersionRecord record;
    record.present = true;
    record.major = FW_VERSION_PART(FW_VERSION_MAJOR);
    record.minor = FW_VERSION_PART(FW_VERSION_MINOR);
    record.build = FW_VERSION_PART(FW_VERSION_PATCH);
    record.revision = FW_VERSION_PART(FW_VERSION_TWEAK);
    record.buildDate = __DATE__;
    return record;
}

void OverrideProgramPathForTesting(const std::string& path) {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.overridePath = path;
}

void OverrideFileVersionForTesting(const VersionRecord* record) {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (record) {
        state.overrideVersion = *record;
    } else {
        state.overrideVersion.reset();
    }
}

}  // namespace platform
