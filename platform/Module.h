// The running program: its file, its folder and its version record.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Full path of the program file (from /proc/self/exe).
std::string ProgramPath();
// The program's folder with a trailing '/'.
std::string ProgramFolder();
// The program file's name without its folder.
std::string ProgramFileName();

struct VersionRecord {
    bool present = false;  // a program built without a version resource has none
    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    std::string buildDate;  // "Mmm dd yyyy", as the compiler's __DATE__
};

// The file version of the running program, read once from the version resource that the build
// embeds in the program file (platform/VersionResource.h); the build writes it from the project
// version.
VersionRecord FileVersion();

// Tests move the program folder and replace the version record; empty / null restores.
void OverrideProgramPathForTesting(const std::string& path);
void OverrideFileVersionForTesting(const VersionRecord* record);

}  // namespace platform
