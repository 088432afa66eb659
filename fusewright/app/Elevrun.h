// The loader of the elevation library (libElevrun.so in the program folder) and the start-up step
// that uses it: a start that the library does not report as privileged relaunches the program
// with privileges and ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DynLib.h"
#include "platform/SingleInstance.h"

// The library's exports as the loader binds them (BOOL results).
struct ElevrunExports {
    int (*RunasUserA)(const char* user, const char* password, const char* appFullPath, const char* commandLine,
                      int adminRequired, int rememberPassword, int forceDialog) = nullptr;
    int (*IsUserAdminPrivilege)() = nullptr;
    int (*IsElevated)() = nullptr;  // bound, never called
};

class CElevrun {
public:
    static constexpr char kLibraryFileName[] = "libElevrun.so";
    // Held while a relaunch is under way, so that a copy still without privileges that starts
    // meanwhile does not relaunch again.
    static constexpr char kRelaunchMutexName[] = "___Elevrun_Mutex___";
    // The process ends with this code when it cannot be elevated.
    static constexpr int kElevationFailedExitCode = 1;

    // Loads the library from the program folder and binds its exports; a library that cannot be
    // loaded leaves every export unbound (written to standard error).
    CElevrun();
    // Uses the given exports in place of a library.
    explicit CElevrun(const ElevrunExports& exports);
    // Releases the relaunch lock if held, then frees the library.
    virtual ~CElevrun();
    CElevrun(const CElevrun&) = delete;
    CElevrun& operator=(const CElevrun&) = delete;

    // Nothing when the program goes on (the user is privileged). Otherwise the code the process
    // must end with: exitCode once the relaunched copy has been started, kElevationFailedExitCode
    // (after a message) when the relaunch lock is taken, the library or its export is missing, or
    // the relaunch failed. argv is the program's own argument vector; the library receives it as
    // one command line quoted as the library splits it.
    std::optional<int> ElevateIfNeeded(int exitCode, const std::vector<std::string>& argv);

    bool RelaunchMutexHeld() const { return m_RelaunchMutex.Held(); }

private:
    platform::NamedMutex m_RelaunchMutex;
    platform::DynLib m_Library;
    ElevrunExports m_Exports;
};

namespace fusewright {

// The arguments as one command line: each argument as it is when it holds no blank, tab or double
// quotation mark and is not empty, otherwise in double quotation marks with every quotation mark
// and the backslashes before one (or before the closing mark) escaped, so that the standard
// command-line split gives the vector back.
std::string QuoteCommandLine(const std::vector<std::string>& argv);

}  // namespace fusewright
