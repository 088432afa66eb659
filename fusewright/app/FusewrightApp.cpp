/*
 * Gives the programs their common frame and a few start-up helpers: the version text, the program
 * folder and the check for a second copy. RunProgramFrame sets up crash reporting, the toolkit and
 * the user interface services, runs the caller's initInstance inside them and takes the services
 * down again before it returns that function's exit code.
 */
#include "fusewright/support/FusewrightApp.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/common/QVDebugLib.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/CrashReporter.h"
#include "platform/SingleInstance.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/ToolkitStart.h"

namespace fusewright {

std::string GetModuleFolder() {
    return platform::ProgramFolder();
}

std::string FormatFileVersion(const platform::VersionRecord& record) {
    if (!record.present) {
        return {};
    }
    char text[64];
    if (record.revision != 0) {
        std::snprintf(text, sizeof text, "V%d.%d.%d.%d", record.major, record.minor, record.build, record.revision);
    } else {
        std::snprintf(text, sizeof text, "V%d.%d.%d", record.major, record.minor, record.build);
    }
    return text;
}

std::string GetFileVersionString() {
    return FormatFileVersion(platform::FileVersion());
}

bool ReportAnotherInstance(const std::string& programFileName, const char* text) {
    // A program that asks about its own file name is counted too, so only a count above one means
    // another copy.
    if (platform::CountProcessesByName(programFileName) <= 1) {
        return false;
    }
    platform::ShowMessageBox(text, "", platform::MB_ICONEXCLAMATION);
    return true;
}

int RunProgramFrame(int argc, char** argv, const char* crashReportSubject,
                    const std::function<int(const std::vector<std::string>&)>& initInstance) {
    platform::StartCrashReporter(crashReportSubject);
    // A program that was killed left its private folder (images, deciphered copies) behind.
    platform::SweepStalePrivateTempDirs();
    const std::vector<std::string> arguments(argv, argv + argc);
    // The program takes no options of the toolkit: only the program name reaches it.
    int toolkitArgc = 1;
    // Qt keeps using the argument count and array while the application lives, so both are
    // declared before it and are destroyed after it.
    char* toolkitArgv[] = {argv[0], nullptr};
    const auto application = platform::qt::StartApplication(toolkitArgc, toolkitArgv);
    // Without an application no service is installed and initInstance is not called.
    if (application == nullptr) {
        return platform::qt::kNoDisplayExitCode;
    }
    platform::qt::QtUiService ui;
    platform::qt::QtLauncher launcher;
    platform::SetUiService(&ui);
    platform::Launcher* previousLauncher = platform::SetLauncher(&launcher);
    const int exitCode = initInstance(arguments);
    // Both services are locals of this function, so the global pointers to them are reset before
    // they go out of scope.
    platform::SetLauncher(previousLauncher);
    platform::SetUiService(nullptr);
    return exitCode;
}

}  // namespace fusewright
