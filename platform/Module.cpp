/*
 * Answers where the running program lies and which version it carries, from one mutex-guarded
 * state. A test override comes first, then a cached value that the first call without an override
 * fills. Folder and file name are cut from the path answer and so follow its override; the version
 * is read from the real program file and does not.
 */
#include "platform/Module.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "platform/VersionResource.h"
#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::string programPath;  // read once from /proc/self/exe
    // Separate from the path because a failed read leaves it empty, and that result is kept too.
    bool programPathRead = false;
    std::string overridePath;
    std::optional<VersionRecord> overrideVersion;
    std::optional<VersionRecord> fileVersion;  // read once from the program file
};

State& GetState() {
    static base::NeverDestroyed<State> state;
    return state.Get();
}

std::string ReadProgramPath() {
    char buffer[PATH_MAX];
    // readlink adds no NUL, so the string is built from the returned count.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

// The file version in the program file's own version resource (the one the build embeds).
VersionRecord ReadFileVersion() {
    VersionRecord record;
    // Not ProgramPath(): FileVersion already holds the mutex, which is not recursive, and locking
    // it again would deadlock.
    const std::optional<std::vector<uint8_t>> bytes = ReadVersionResourceBytes(ReadProgramPath());
    const std::optional<VersionResource> resource =
        bytes ? ParseVersionResource(*bytes) : std::optional<VersionResource>();
    if (!resource)
        return record;
    record.present = true;
    // Each 32-bit half packs two numbers, the high word first: 0x00020005 gives major 2, minor 5.
    record.major = static_cast<uint16_t>(resource->fixed.dwFileVersionMS >> 16);
    record.minor = static_cast<uint16_t>(resource->fixed.dwFileVersionMS);
    record.build = static_cast<uint16_t>(resource->fixed.dwFileVersionLS >> 16);
    record.revision = static_cast<uint16_t>(resource->fixed.dwFileVersionLS);
    record.buildDate = __DATE__;
    return record;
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
    // "/opt/app/tool" gives "/opt/app/"; an empty path gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFileName() {
    std::string path = ProgramPath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

VersionRecord FileVersion() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.overrideVersion)
        return *state.overrideVersion;
    // A record with present false is cached as well, so a program without the resource is not read
    // again.
    if (!state.fileVersion)
        state.fileVersion = ReadFileVersion();
    return *state.fileVersion;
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
        // Copied, so the caller's record need not outlive the call.
        state.overrideVersion = *record;
    } else {
        state.overrideVersion.reset();
    }
}

}  // namespace platform
