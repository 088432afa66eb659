// ZT300_OptionTool: writes the ZT300 option block into a new image; the command line is the image
// path.
#include <memory>

#include "option_tools/common/ToolMain.h"
#include "option_tools/zt300/ZT300_OptionToolDlg.h"

int main(int argc, char** argv) {
    return optiontools::RunOptionTool(
        argc, argv, [](const std::string& path) { return std::make_unique<CZT300_OptionToolDlg>(path); });
}
