// The start of an option tool: the image path from the command line, the application with the
// UI service, and the main dialog run modally until it closes.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace optiontools {

using DialogFactory = std::function<std::unique_ptr<QDialog>(const std::string& commandLinePath)>;

// The arguments are read before the toolkit sees them and never handed to it, so no path is ever
// taken for one of its options. Returns the program's exit code.
int RunOptionTool(int argc, char** argv, const DialogFactory& makeDialog);

}  // namespace optiontools
