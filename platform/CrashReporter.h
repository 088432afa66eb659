// The crash reporter of the program folder (never a library found elsewhere): loaded at start-up,
// it writes a report with the program's subject when the process dies of a fatal signal, and is
// removed at exit.
#pragma once

#include <string>

namespace platform {

inline constexpr char kCrashReporterFileName[] = "libCrashRpt.so";

// True once the reporter is loaded and has its install function, which is called with the
// recipient, the subject and the two flags. The library stays loaded until UninstallCrashReporter.
bool InstallCrashReporter(const char* recipient, const char* subject, int firstFlag, int secondFlag);
// Calls the reporter's uninstall function when it was installed, then frees the library.
void UninstallCrashReporter();
// The program folder followed by the reporter's file name; empty when the program path is unknown.
std::string GetCrashReporterPath();
// A dialog program's start: the reporter with the suite's recipient, the subject and the flags 1
// and 0, removed again at exit.
bool StartCrashReporter(const char* subject);

}  // namespace platform
