// Updlauncher: starts the online-update installer with administrator rights. It has no window of
// its own; a message appears only when the installer cannot be started. The command line is not
// used.
#include "platform/Launcher.h"
#include "platform/UiService.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/ToolkitStart.h"
#include "updlauncher/UpdateLauncher.h"

int main(int /*argc*/, char** argv) {
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    // Without a display the program ends with a message on standard error and a failure status.
    const auto application = platform::qt::StartApplication(toolkitArgc, toolkitArgv);
    if (application == nullptr) {
        return platform::qt::kNoDisplayExitCode;
    }
    platform::qt::QtUiService ui;
    platform::qt::QtLauncher launcher;
    platform::SetUiService(&ui);
    platform::SetLauncher(&launcher);
    const int exitCode = updlauncher::LaunchInstaller();
    platform::SetLauncher(nullptr);
    platform::SetUiService(nullptr);
    return exitCode;
}
