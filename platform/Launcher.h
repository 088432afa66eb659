// Documents and programs started for the user. Documents open with the desktop's opener; programs
// start detached from an argument vector in a working folder, never through a shell. The programs
// install a Qt implementation; tests install a recorder. Without one nothing is started and the
// request goes to standard error.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // true when the opener took the document.
    virtual bool OpenDocument(const std::string& path) = 0;
    // argv[0] is the program's path; true when it started.
    virtual bool StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder) = 0;
};

// The installed launcher; a console fallback until a program or test installs one.
Launcher& GetLauncher();
// Installs a launcher (not owned); null restores the fallback. Returns the previous one.
Launcher* SetLauncher(Launcher* launcher);

}  // namespace platform
