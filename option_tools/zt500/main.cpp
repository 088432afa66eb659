// ZT500_OptionTool: writes the ZT500 option byte into a copy of a program image.
#include <memory>

#include "option_tools/common/ToolMain.h"
#include "option_tools/zt500/ZT500OptionDlg.h"

int main(int argc, char** argv) {
    // The command line is not used by this tool.
    return optiontools::RunOptionTool(argc, argv,
                                      [](const std::string&) { return std::make_unique<CZT500OptionDlg>(); });
}
