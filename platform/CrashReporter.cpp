/*
 * Loads the crash reporter from the program folder, calls its install function, and undoes both at
 * exit. One process-wide state holds the library and the handle that the install function
 * returned; the uninstall function needs that handle. The state has no locking of its own.
 */
#include "platform/CrashReporter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/DynLib.h"
#include "platform/Module.h"

#ifndef FW_CRASH_REPORT_RECIPIENT
#define FW_CRASH_REPORT_RECIPIENT ""
#endif

namespace platform {
namespace {

using InstallExFn = void* (*)(void* getLogFile, const char* to, const char* subject, int first, int second);
using UninstallExFn = int (*)(void* state);

struct CrashReporterState {
    DynLib library;
    void* installed = nullptr;
};

CrashReporterState& CrashReporter() {
    // Allocated and not freed, so that the exit handler can still use it while other static
    // objects are being destroyed.
    static CrashReporterState* state = new CrashReporterState;  // used up to the very end of exit
    return *state;
}

}  // namespace

std::string GetCrashReporterPath() {
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : folder + kCrashReporterFileName;
}

bool InstallCrashReporter(const char* recipient, const char* subject, int firstFlag, int secondFlag) {
    CrashReporterState& state = CrashReporter();
    const std::string path = GetCrashReporterPath();
    // A library that is already open is used again, for instance after an earlier call that found
    // no InstallEx.
    if (!state.library.IsOpen() && (path.empty() || !state.library.Open(path))) {
        return false;
    }
    const auto install = state.library.Function<InstallExFn>("InstallEx");
    std::fputs("Calling InstallEx\n", stderr);
    if (install == nullptr) {
        return false;
    }
    state.installed = install(nullptr, recipient, subject, firstFlag, secondFlag);
    return true;
}

void UninstallCrashReporter() {
    CrashReporterState& state = CrashReporter();
    if (!state.library.IsOpen()) {
        return;
    }
    if (state.installed != nullptr) {
        const auto uninstall = state.library.Function<UninstallExFn>("UninstallEx");
        std::fputs("Calling UninstallEx\n", stderr);
        if (uninstall != nullptr) {
            uninstall(state.installed);
        }
        state.installed = nullptr;
    }
    // Comes last, as the uninstall function is code inside this library.
    state.library.Close();
}

bool StartCrashReporter(const char* subject) {
    const bool installed = InstallCrashReporter(FW_CRASH_REPORT_RECIPIENT, subject, 1, 0);
    // Registered even when the installation failed: the library may be open without InstallEx, and
    // with nothing open the handler returns at once.
    std::atexit(UninstallCrashReporter);
    return installed;
}

}  // namespace platform
