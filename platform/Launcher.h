// Documents and programs started for the user. Documents open with the desktop's opener; programs
// start detached from an argument vector in a working folder, never through a shell. The programs
// install a Qt implementation; tests install a recorder. Without one nothing is started and the
// request goes to standard error. IsProgramFile tells which of the two a path is.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // true when the opener took the document.
    virtual bool OpenDocument(const std::string& path) = 0;
    // argv[0] is the program's path; true when it started. When it did not and error is given,
    // *error says why as "<program>: <the system's error>".
    virtual bool StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                              std::string* error = nullptr) = 0;
};

// Whether path (links followed) is a program the system runs by itself: a regular file that this
// process may execute and that begins as an executable image ("\x7f" "ELF") or a script with its
// interpreter line ("#!"). A document with an execute bit, as files copied from other systems
// often carry, is none: it opens as a document.
bool IsProgramFile(const std::string& path);

// The installed launcher; a console fallback until a program or test installs one.
Launcher& GetLauncher();
// Installs a launcher (not owned); null restores the fallback. Returns the previous one.
Launcher* SetLauncher(Launcher* launcher);

}  // namespace platform
