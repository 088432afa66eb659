// The application object of the mass-production program: the main program's process frame with
// the program's own names (debug log, single-instance check, crash report subject) and its own
// main window.
#pragma once

#include <string>
#include <vector>

namespace fusewright_mp {

inline constexpr char kCrashReportSubject[] = "Crash report for Fusewright Mass Production tool.";
// The program file whose copies the single-instance check counts: only this program's, so the
// main program may run beside it.
inline constexpr char kProgramFileName[] = "FusewrightMP";
inline constexpr char kAnotherInstanceText[] = "Fusewright for Mass Production tool already opened, please check!";

}  // namespace fusewright_mp

class CFusewrightMPApp {
public:
    // Elevation, the debug log, the single-instance check, then the main window until it closes.
    // The exit code of the process.
    int InitInstance(const std::vector<std::string>& argv);
    // True, after the message, when more than one process runs the program file of that name.
    static bool ReportAnotherInstance(const std::string& programFileName);
};

namespace fusewright_mp {

// The whole program: the crash reporter (removed at exit), the toolkit with the program's UI
// service and launcher, then the application object.
int RunFusewrightMP(int argc, char** argv);

}  // namespace fusewright_mp
