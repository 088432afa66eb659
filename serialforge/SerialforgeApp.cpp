/*
 * Takes the process from its start to its exit code: crash reporter, toolkit application and UI
 * service come up in that order, then the application object shows the dialog and returns when it
 * closes.
 */
#include "serialforge/SerialforgeApp.h"

#include "platform/CrashReporter.h"
#include "platform/Module.h"
#include "platform/UiService.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/ToolkitStart.h"
#include "serialforge/SerialLog.h"
#include "serialforge/SerialforgeDlg.h"

namespace serialforge {

bool StartCrashReporter() {
    return platform::StartCrashReporter(kCrashReportSubject);
}

int RunSerialforge(int /*argc*/, char** argv) {
    StartCrashReporter();
    // Only the program's name reaches the toolkit, so no argument is ever taken for its options.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    const auto application = platform::qt::StartApplication(toolkitArgc, toolkitArgv);
    if (application == nullptr) {
        return platform::qt::kNoDisplayExitCode;
    }
    platform::qt::QtUiService ui;
    platform::SetUiService(&ui);
    int exitCode = 0;
    {
        // The inner scope ends app before the UI service is withdrawn. The dialog is gone earlier
        // still: it is local to InitInstance, and its destructor waits for the worker thread.
        CSerialforgeAPP app;
        exitCode = app.InitInstance();
    }
    platform::SetUiService(nullptr);
    return exitCode;
}

}  // namespace serialforge

int CSerialforgeAPP::InitInstance() {
    serialforge::Logger();
    m_strProgramFolder = platform::ProgramFolder();
    CSerialforgeDlg dialog;
    dialog.exec();
    return 0;
}
