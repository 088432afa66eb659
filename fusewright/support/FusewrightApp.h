// The outer frame of the main program: the crash reporter, the elevation step, the debug log,
// the single-instance check and the main window run modally; and the two program-wide texts the
// windows and runs use (the program folder and the version text).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/CrashReporter.h"
#include "platform/Module.h"

namespace fusewright {

using platform::kCrashReporterFileName;
inline constexpr char kCrashReportSubject[] = "Crash report for Fusewright tool.";
// The program file whose copies the single-instance check counts.
inline constexpr char kProgramFileName[] = "Fusewright";

// The program's folder with its trailing '/'.
std::string GetModuleFolder();
// "V" and the product version: "%d.%d.%d", or "%d.%d.%d.%d" when the fourth part is not 0;
// empty without a version record.
std::string FormatFileVersion(const platform::VersionRecord& record);
std::string GetFileVersionString();

// The crash reporter of the program folder, shared with the suite's other dialog programs.
using platform::GetCrashReporterPath;
using platform::InstallCrashReporter;
using platform::UninstallCrashReporter;

// True, after the message (the program's own text), when more than one process runs a program
// file of that name.
inline constexpr char kAnotherInstanceText[] = "Fusewright tool already opened, please check!";
bool ReportAnotherInstance(const std::string& programFileName, const char* text = kAnotherInstanceText);

// The application's start: elevation, the debug log, the single-instance check, the main window
// run until it closes. The exit code of the process.
int InitInstance(const std::vector<std::string>& argv);
// A dialog program of the suite: the crash reporter with the subject (removed at exit), the sweep
// of the private folders that killed programs left, the toolkit with the program's UI service and
// launcher, then the program's start with its argument vector, whose result is the exit code.
int RunProgramFrame(int argc, char** argv, const char* crashReportSubject,
                    const std::function<int(const std::vector<std::string>&)>& initInstance);
// The whole program: RunProgramFrame with InitInstance.
int RunFusewright(int argc, char** argv);

}  // namespace fusewright

// The application object of the main program: its start, and the two program-wide texts that
// other windows take from it.
class CFusewrightApp {
public:
    int InitInstance(const std::vector<std::string>& argv) { return fusewright::InitInstance(argv); }
    static std::string GetModuleFolder() { return fusewright::GetModuleFolder(); }
    static std::string GetFileVersionString() { return fusewright::GetFileVersionString(); }
};
