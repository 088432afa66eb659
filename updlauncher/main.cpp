// Updlauncher: starts the online-update installer with administrator rights. It has no window of
// its own; a message appears only when the installer cannot be started. The command line is not
// used.
#include <QApplication>

#include "platform/Launcher.h"
#include "platform/UiService.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtUiService.h"
#include "updlauncher/UpdateLauncher.h"

int main(int /*argc*/, char** argv) {
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    platform::qt::QtUiService ui;
    platform::qt::QtLauncher launcher;
    platform::SetUiService(&ui);
    platform::SetLauncher(&launcher);
    const int exitCode = updlauncher::LaunchInstaller();
    platform::SetLauncher(nullptr);
    platform::SetUiService(nullptr);
    return exitCode;
}
