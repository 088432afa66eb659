/*
 * Starts Qt, registers the UI service and runs the tool's dialog, returning a separate exit code
 * when the application cannot start.
 */
#include "option_tools/common/ToolMain.h"

#include "option_tools/common/OptionFiles.h"
#include "platform/UiService.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/ToolkitStart.h"

namespace optiontools {

int RunOptionTool(int argc, char** argv, const DialogFactory& makeDialog) {
    const std::string path = CommandLinePath(argc, argv);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    const auto application = platform::qt::StartApplication(toolkitArgc, toolkitArgv);
    if (application == nullptr) {
        return platform::qt::kNoDisplayExitCode;
    }
    platform::qt::QtUiService ui;
    platform::SetUiService(&ui);
    {
        // The inner scope destroys the dialog while the UI service is still registered and the
        // application still exists.
        std::unique_ptr<QDialog> dialog = makeDialog(path);
        dialog->exec();
    }
    platform::SetUiService(nullptr);
    return 0;
}

}  // namespace optiontools
