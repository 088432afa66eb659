/*
 * Start-up runs from the process frame through a callback into InitInstance, whose early returns
 * decide whether the window opens.
 */
#include "fusewright_mp/FusewrightMPApp.h"

#include "foundation/common/QVDebugLib.h"
#include "fusewright/app/Elevrun.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"

bool CFusewrightMPApp::ReportAnotherInstance(const std::string& programFileName) {
    return fusewright::ReportAnotherInstance(programFileName, fusewright_mp::kAnotherInstanceText);
}

int CFusewrightMPApp::InitInstance(const std::vector<std::string>& argv) {
    CElevrun elevrun;
    // Tests whether a value is present, not what it is: even an exit code of 0 ends this process
    // here, before the debug log or window exists.
    if (const std::optional<int> end = elevrun.ElevateIfNeeded(0, argv)) {
        return *end;
    }
    C_QVDebugLib::GetOrCreate(fusewright_mp::kProgramName);
    // A second copy skips the window and still returns 0, so the exit code does not tell the two
    // cases apart.
    if (!ReportAnotherInstance(fusewright_mp::kProgramFileName)) {
        CFusewrightMPDlg dialog;
        dialog.exec();
    }
    return 0;
}

namespace fusewright_mp {

int RunFusewrightMP(int argc, char** argv) {
    return fusewright::RunProgramFrame(argc, argv, kCrashReportSubject, [](const std::vector<std::string>& argv) {
        return CFusewrightMPApp().InitInstance(argv);
    });
}

}  // namespace fusewright_mp
