#include "option_tools/common/ToolMain.h"

#include <QApplication>
#include <clocale>

#include "option_tools/common/OptionFiles.h"
#include "platform/UiService.h"
#include "platform/qt/QtUiService.h"

namespace optiontools {

int RunOptionTool(int argc, char** argv, const DialogFactory& makeDialog) {
    const std::string path = CommandLinePath(argc, argv);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    std::setlocale(LC_NUMERIC, "C");
    platform::qt::QtUiService ui;
    platform::SetUiService(&ui);
    {
        std::unique_ptr<QDialog> dialog = makeDialog(path);
        dialog->exec();
    }
    platform::SetUiService(nullptr);
    return 0;
}

}  // namespace optiontools
