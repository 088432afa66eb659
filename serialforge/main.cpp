// Serialforge: generates random or sequential serial-number list files for the main program's
// serial-number feature. The command line is not used.
#include <QApplication>
#include <clocale>

#include "platform/UiService.h"
#include "platform/qt/QtUiService.h"
#include "serialforge/SerialLog.h"
#include "serialforge/SerialforgeDlg.h"

int main(int /*argc*/, char** argv) {
    // Only the program's name reaches the toolkit, so no argument is ever taken for its options.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    std::setlocale(LC_NUMERIC, "C");
    serialforge::Logger();
    platform::qt::QtUiService ui;
    platform::SetUiService(&ui);
    {
        CSerialforgeDlg dialog;
        dialog.exec();
    }
    platform::SetUiService(nullptr);
    return 0;
}
