// ZT100_OptionTool: writes the ZT100 option block into a program image or an option file.
#include <memory>

#include "option_tools/common/ToolMain.h"
#include "option_tools/zt100/ZT100_OptionToolDlg.h"

int main(int argc, char** argv) {
    // The command line is not used by this tool.
    return optiontools::RunOptionTool(
        argc, argv, [](const std::string&) { return std::make_unique<CZT100_OptionToolDlg>(); });
}
