// The main program's start: the elevation step, the debug log, the single-instance check and the
// main window run until it closes. Apart from the program frame, so that the other programs that
// share the frame do not take in the main window.
#include "fusewright/app/Elevrun.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"

namespace fusewright {

int InitInstance(const std::vector<std::string>& argv) {
    int exitCode = 0;
    {
        CElevrun elevrun;
        if (const std::optional<int> end = elevrun.ElevateIfNeeded(0, argv)) {
            return *end;
        }
        C_QVDebugLib::GetOrCreate(kProgramName);
        if (!ReportAnotherInstance(kProgramFileName)) {
            CFusewrightDlg dialog;
            dialog.exec();
        }
    }
    return exitCode;
}

int RunFusewright(int argc, char** argv) {
    return RunProgramFrame(argc, argv, kCrashReportSubject, [](const std::vector<std::string>& arguments) {
        CFusewrightApp application;
        return application.InitInstance(arguments);
    });
}

}  // namespace fusewright
