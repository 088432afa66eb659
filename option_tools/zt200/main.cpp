// ZT200_OptionTool: converts a ZT200 image into its OTP copy; the command line is the image path.
#include <memory>

#include "option_tools/common/ToolMain.h"
#include "option_tools/zt200/ZT200_OptionToolDlg.h"

int main(int argc, char** argv) {
    return optiontools::RunOptionTool(
        argc, argv, [](const std::string& path) { return std::make_unique<CZT200_OptionToolDlg>(path); });
}
