// The launcher of the dialog programs: documents open with the desktop's opener (QDesktopServices,
// which runs xdg-open on this desktop), programs start detached with their argument vector and
// their standard streams on the null device.
#pragma once

#include "platform/Launcher.h"

namespace platform::qt {

class QtLauncher final : public Launcher {
public:
    bool OpenDocument(const std::string& path) override;
    bool StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                      std::string* error = nullptr) override;
};

}  // namespace platform::qt
