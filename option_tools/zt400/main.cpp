// ZT400_OptionTool: writes the ZT400 option block into a new image of the body's size.
#include <memory>

#include "option_tools/common/ToolMain.h"
#include "option_tools/zt400/ZT400_OptionToolDlg.h"

int main(int argc, char** argv) {
    // The command line is not used by this tool.
    return optiontools::RunOptionTool(
        argc, argv, [](const std::string&) { return std::make_unique<CZT400_OptionToolDlg>(); });
}
