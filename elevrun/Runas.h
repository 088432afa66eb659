// One run-as request of the elevation library: the program is started again, elevated through the
// system's prompt (pkexec, which asks for the password itself), as another user (pkexec --user) or
// as the current user, in place of the calling process. The start replaces the process (exec), so
// that only one copy of the program runs; it returns only when the start failed.
//
// With the system prompt on (the setting ElevationPrompt, default 1), a request only relaunches
// through pkexec. With it off, the remembered settings and the run-as dialog decide the user, and
// administrators are the members of the group the setting AdministratorsGroup names (default sudo).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "elevrun/Identity.h"
#include "elevrun/RememberedSettings.h"
#include "elevrun/RunasParam.h"

namespace elevrun {

// The system's prompt for a start as another user or as root.
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
// The capability that the writers' vendor commands need.
inline constexpr int kRawIoCapability = 17;  // CAP_SYS_RAWIO

class Runas {
public:
    // Replaces the process with the program of argv[0], in workingFolder when not empty. Returns
    // only when it could not: the error number. A test's replacement records the call and returns
    // 0, which counts as started.
    using ExecFunction = std::function<int(const std::vector<std::string>& argv, const std::string& workingFolder)>;
    // Shows the run-as dialog for the request modally; true when it ended with OK.
    using DialogFunction = std::function<bool(Runas& runas)>;
    using DebugFunction = std::function<void(const std::string& line)>;

    Runas(const Identity& identity, ExecFunction exec, DialogFunction dialog, RememberedSettings settings);

    // The exports.
    bool RunasUser(const std::string& user, const std::string& appFullPath, const std::string& commandLine,
                   bool adminRequired, bool rememberPassword, bool forceDialog);
    // The process runs elevated: euid 0, or the raw-I/O capability in its effective set.
    bool IsElevated() const;
    // The process may do what the suite needs an administrator for: elevated, or no real writer
    // is used (the emulator is selected).
    bool IsUserAdminPrivilege() const;

    // The start as the dialog asks for it: user empty for the current user.
    bool StartFromDialog(const std::string& user, const std::string& appPath, bool remember);

    // The user as the account lookup sees it (domain part removed), the domain (the host name) and
    // whether a domain was given; false when there is no such account.
    bool LookupAccountSidText(std::string& user, std::string& domain, bool& domainGiven) const;
    // The user (domain part removed) is root or a member of the administrators' group.
    bool IsAdministratorUser(const std::string& user) const;

    RUNAS_PARAM& Param() { return param_; }
    const RUNAS_PARAM& Param() const { return param_; }
    const Identity& GetIdentity() const { return identity_; }
    const RememberedSettings& Settings() const { return settings_; }
    void SetDebugOutput(DebugFunction debug) { debug_ = std::move(debug); }

    // The system prompt is on.
    static bool QueryUAC();

private:
    bool RunasMain();
    void CleanUpArguments();
    bool ShellElevatedStart();
    bool StartApplication();
    bool SplitAppPath(const std::string& path, std::string& folder, std::string& name);
    // Starts the program behind prefix (pkexec and its options, or nothing) with the request's
    // arguments, after beforeStart; false, with a message shown, when the program may not be
    // started with raised rights or the start failed.
    bool Exec(const std::vector<std::string>& prefix, const std::function<void()>& beforeStart = {});
    void Debug(const std::string& line);

    const Identity& identity_;
    ExecFunction exec_;
    DialogFunction dialog_;
    RememberedSettings settings_;
    DebugFunction debug_;
    RUNAS_PARAM param_;
};

// Replaces the process with argv (execv after chdir); returns the error number.
int ExecInPlace(const std::vector<std::string>& argv, const std::string& workingFolder);

}  // namespace elevrun
