/*
 * Carries one start request from the caller's arguments to an exec that replaces the process.
 * RunasUser resets param_, which the later steps read and change, and RunasMain picks the way: a
 * plain pkexec relaunch when the system prompt is on, else an automatic start from the arguments
 * and the remembered settings, then the dialog when that start is skipped or fails. The dialog
 * function gets this object and can call StartFromDialog, which shares StartApplication with the
 * automatic start. Both the relaunch and StartApplication go through Exec, which checks the
 * program, builds argv and calls exec_.
 */
#include "elevrun/Runas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "elevrun/CommandLine.h"
#include "platform/ProgramSafety.h"
#include "platform/Settings.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"

namespace elevrun {

namespace {

constexpr const char* kCaption = "Elevrun";
constexpr const char* kNoAdministrator = "Can not startup without administrator privilege!";
constexpr const char* kNoAppPath =
    "You must specify the APPLICATION full path name by parameter [/a:appfullpath] on VISTA or Windows 2008!";
constexpr const char* kLogonFailure =
    "Logon failure: Possible reasons are unknown user name or bad password;\n\nUser account restriction.Possible "
    "reasons are blank passwords not allowed,\nlogon hour restrictions,or a policy restriction has been enforced.";

std::string OrNull(const std::string& text) {
    return text.empty() ? "(null)" : text;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The identity is kept by reference, so it must outlive this object. Debug lines go to stderr
// until SetDebugOutput replaces the function.
Runas::Runas(const Identity& identity, ExecFunction exec, DialogFunction dialog, RememberedSettings settings)
    : identity_(identity),
      exec_(std::move(exec)),
      dialog_(std::move(dialog)),
      settings_(std::move(settings)),
      debug_([](const std::string& line) { std::fprintf(stderr, "Elevrun: %s\n", line.c_str()); }) {}

bool Runas::IsElevated() const {
    return identity_.EffectiveUid() == 0 || identity_.HasEffectiveCapability(kRawIoCapability);
}

bool Runas::IsUserAdminPrivilege() const {
    return IsElevated() || identity_.EmulatorSelected();
}

// Any value other than exactly "0" counts as on, so a mistyped setting keeps the system prompt.
bool Runas::QueryUAC() {
    return platform::GetSetting("ElevationPrompt", "1") != "0";
}

void Runas::Debug(const std::string& line) {
    param_.strDebugText = line;
    if (param_.bDebugOutput && debug_)
        debug_(line);
}

bool Runas::RunasUser(const std::string& user, const std::string& appFullPath, const std::string& commandLine,
                      bool adminRequired, bool rememberPassword, bool forceDialog) {
    // A full reset, so that nothing from an earlier request, such as its arguments or domain,
    // reaches this one.
    param_ = RUNAS_PARAM{};
    param_.bCalledFromExport = true;
    param_.bDebugOutput = true;
    param_.bRememberPassword = rememberPassword;
    param_.bAdminRequired = adminRequired;
    param_.bForceDialog = forceDialog;
    param_.strUser = user;
    param_.strAppPath = appFullPath;
    param_.strCommandLine = commandLine;
    // A path that cannot be split leaves folder and name empty, and the request still goes on.
    // bDebugOutput must be set by now, as SplitAppPath writes a debug line.
    if (!param_.strAppPath.empty())
        SplitAppPath(param_.strAppPath, param_.strAppFolder, param_.strAppName);
    return RunasMain();
}

// The arguments for the started program: the caller's command line without its first element when
// that names the program (its path, its file name, or a path that ends in its file name).
void Runas::CleanUpArguments() {
    // For the program /opt/q/app, the elements app, -x, file leave -x and file, while a list that
    // starts with -x is kept whole. /other/app is dropped too, by its file name, but that
    // comparison is case-sensitive: /other/App stays as an argument, whereas a plain App is
    // removed.
    std::vector<std::string> args = SplitCommandLine(param_.strCommandLine);
    if (!args.empty()) {
        const std::string& first = args.front();
        const bool namesProgram =
            (!param_.strAppPath.empty() && base::EqualNoCase(first, param_.strAppPath)) ||
            (!param_.strAppName.empty() &&
             (base::EqualNoCase(first, param_.strAppName) || FileNameOf(first) == param_.strAppName));
        if (namesProgram)
            args.erase(args.begin());
    }
    param_.arguments = std::move(args);
}

bool Runas::RunasMain() {
    CleanUpArguments();
    // A copy that the relaunch started and that still lacks the rights is not relaunched again.
    if (param_.bAdminRequired && identity_.StartedByRelaunch() && !IsElevated()) {
        platform::ShowMessageBox(kNoAdministrator, kCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (QueryUAC())
        return ShellElevatedStart();

    // The remembered flag can only turn the dialog on; a stored "0" does not overrule a caller's
    // true. A missing or undecodable entry reads as "0".
    if (!base::EqualNoCase(settings_.Load("0", RememberedSettings::kForceDialogRole, RememberedSettings::kFlagKey),
                           "0")) {
        param_.bForceDialog = true;
    }
    if (!param_.bRememberPassword) {
        param_.bRememberPassword =
            settings_.Load("0", RememberedSettings::kRememberRole, RememberedSettings::kFlagKey) != "0";
    }
    // The remembered user fills in only when the caller named none and the path was split into a
    // name, which means that it exists and is no folder.
    if (param_.bRememberPassword && !param_.strAppName.empty() && param_.strUser.empty())
        param_.strUser = settings_.Load("", RememberedSettings::kUserRole, RememberedSettings::kUserKey);

    if (!param_.bForceDialog) {
        // IsAdministratorUser is false for an empty user, so an administrator request without a
        // user goes to the second branch, which needs this process to be privileged already.
        if (!param_.bAdminRequired || IsAdministratorUser(param_.strUser)) {
            if (StartApplication())
                return true;
        } else if (IsUserAdminPrivilege()) {
            param_.strUser.clear();
            if (StartApplication())
                return true;
        }
    }

    Debug("User:" + OrNull(param_.strUser) + " \nAppPathName:" + OrNull(param_.strAppPath) +
          " \nAppPath:" + OrNull(param_.strAppFolder) + " \nAppName:" + OrNull(param_.strAppName) + " \n");
    param_.bCalledFromExport = false;
    return dialog_ ? dialog_(*this) : false;
}

bool Runas::ShellElevatedStart() {
    if (param_.strAppPath.empty()) {
        platform::ShowMessageBox(kNoAppPath, kCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // strUser plays no part here: pkexec without --user starts the program as root. With no
    // beforeStart given, nothing is remembered.
    param_.bStarted = Exec({kPkexecPath});
    if (!param_.bStarted)
        param_.bForceDialog = true;
    return param_.bStarted;
}

bool Runas::StartFromDialog(const std::string& user, const std::string& appPath, bool remember) {
    param_.iReserved = 0;
    param_.bCalledFromExport = false;
    param_.bForceDialog = false;
    param_.bStarted = false;
    param_.strUser = user;
    param_.bRememberPassword = remember;
    // The texts are compared exactly, so another spelling of the same path also drops the
    // arguments, and a later return to the first path does not restore them.
    if (appPath != param_.strAppPath) {
        // Another program: the caller's arguments were meant for its own.
        param_.arguments.clear();
    }
    param_.strAppPath = appPath;
    // SplitAppPath leaves its outputs alone on failure, so the previous program's folder and name
    // must go first.
    param_.strAppFolder.clear();
    param_.strAppName.clear();
    if (!SplitAppPath(param_.strAppPath, param_.strAppFolder, param_.strAppName)) {
        Debug("SplitAppPath failed, RunApp is :" + param_.strAppPath + " \n");
        return false;
    }
    return StartApplication();
}

// The user and the rights decide the prefix: a named user gives pkexec --user, no user with
// administrator rights required but missing gives plain pkexec, and otherwise the program starts
// directly. When an administrator is required, the user must first pass IsAdministratorUser, with
// the login name of this process taken for an empty strUser.
bool Runas::StartApplication() {
    param_.bStarted = false;
    if (param_.bAdminRequired) {
        std::string user = param_.strUser.empty() ? identity_.ProcessUserName() : param_.strUser;
        if (!IsAdministratorUser(user)) {
            std::string group;
            std::string name = user, domain;
            bool given = false;
            if (LookupAccountSidText(name, domain, given)) {
                if (const std::optional<Account> account = identity_.LookupAccount(name))
                    group = identity_.GroupName(account->gid);
            }
            Debug("[" + user + "] is a [" + group + "] group's user.");
            platform::ShowMessageBox(kNoAdministrator, kCaption, platform::MB_OK);
            return false;
        }
    }

    std::vector<std::string> prefix;
    std::string user;
    if (param_.strUser.empty()) {
        if (param_.bAdminRequired && !IsElevated())
            prefix = {kPkexecPath};
    } else {
        // The lookup changes this copy to the bare account name that pkexec expects, while strUser
        // keeps what was entered.
        user = param_.strUser;
        if (!LookupAccountSidText(user, param_.strDomain, param_.bDomainGiven)) {
            const std::string text = param_.bDomainGiven ? "Logon as [" + param_.strDomain + "\\" + param_.strUser + "] failed!\n"
                                                         : "Logon as [" + param_.strUser + "] failed!\n";
            Debug(text);
            platform::ShowMessageBox(kLogonFailure, kCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            param_.bForceDialog = true;
            return false;
        }
        prefix = {kPkexecPath, "--user", user};
    }

    // A start that succeeds replaces this process, so the user is stored just before it, and a
    // start that fails puts the entries back as they were: only a started program is remembered.
    std::vector<std::pair<const char*, std::optional<std::string>>> earlier;
    // user is captured by copy, already without its domain part; earlier is captured by reference,
    // because the undo below reads it after Exec returns.
    const auto remember = [this, user, &earlier] {
        if (!param_.bRememberPassword || user.empty())
            return;
        // The user is stored with the host name in front, such as host\bob; LookupAccountSidText
        // strips it again when a later request loads it.
        const struct {
            const char* role;
            std::string value;
            uint16_t key;
        } entries[] = {
            {RememberedSettings::kUserRole, param_.strDomain + "\\" + user, RememberedSettings::kUserKey},
            {RememberedSettings::kRememberRole, std::to_string(param_.bRememberPassword ? 1 : 0),
             RememberedSettings::kFlagKey},
            {RememberedSettings::kForceDialogRole, std::to_string(param_.bForceDialog ? 1 : 0),
             RememberedSettings::kFlagKey},
        };
        for (const auto& entry : entries) {
            // The old text must be read before Save overwrites it. A missing entry is recorded as
            // nothing, and PutBack then removes the new one.
            earlier.emplace_back(entry.role, settings_.Stored(entry.role));
            settings_.Save(entry.role, entry.value, entry.key);
        }
    };
    param_.bStarted = Exec(prefix, remember);
    if (!param_.bStarted) {
        // When Exec refused the program, beforeStart did not run, so the list is empty and the
        // file stays untouched.
        for (const auto& [role, stored] : earlier)
            settings_.PutBack(role, stored);
        param_.bForceDialog = true;
    }
    return param_.bStarted;
}

bool Runas::Exec(const std::vector<std::string>& prefix, const std::function<void()>& beforeStart) {
    std::string why;
    const std::optional<platform::SafeProgram> program = platform::CheckSafeToElevate(param_.strAppPath, getuid(), why);
    if (!program) {
        Debug("Refused to start " + param_.strAppPath + ": " + why);
        platform::ShowMessageBox("Can not start " + OrNull(param_.strAppPath) + ": " + why + ".", kCaption,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The path that the check returned is used, not strAppPath. A start as bob gives
    // /usr/bin/pkexec, --user, bob, the program and then its arguments; with an empty prefix the
    // program itself is argv[0].
    std::vector<std::string> argv = prefix;
    argv.push_back(program->path);
    argv.insert(argv.end(), param_.arguments.begin(), param_.arguments.end());
    // Comes after the check, so a refused program changes no settings, and before the start,
    // because a successful exec never returns to this code.
    if (beforeStart)
        beforeStart();
    const int error = exec_ ? exec_(argv, param_.strAppFolder) : ENOSYS;
    Debug("Starting process by " + argv.front() + "(" + program->path + ",...) " + (error == 0 ? "SUCCESSED" : "FAILED") +
          ".\n");
    if (error != 0) {
        platform::ShowMessageBox("Can not start " + argv.front() + ": " + std::strerror(error) + ".", kCaption,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// /opt/q/app gives /opt/q and app, /app gives / and app, and a bare app gives . and app. stat
// follows symbolic links, so a link to a folder is turned down like the folder itself.
bool Runas::SplitAppPath(const std::string& path, std::string& folder, std::string& name) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    Debug(path);
    return true;
}

bool Runas::LookupAccountSidText(std::string& user, std::string& domain, bool& domainGiven) const {
    std::string name = user;
    bool given = false;
    const size_t backslash = name.find('\\');
    const size_t at = name.find('@');
    // HOST\bob and bob@host both become bob, and the backslash is tried first. A separator in
    // first place does not mark a domain part. The domain text is dropped without being compared
    // with the host name.
    if (backslash != std::string::npos && backslash != 0) {
        name = name.substr(backslash + 1);
        given = true;
    } else if (at != std::string::npos && at != 0) {
        name = name.substr(0, at);
        given = true;
    }
    const std::optional<Account> account = identity_.LookupAccount(name);
    if (!account)
        return false;
    // The outputs are set only here, so a failed lookup leaves them as the caller had them.
    user = name;
    domain = identity_.HostName();
    domainGiven = given;
    return true;
}

bool Runas::IsAdministratorUser(const std::string& user) const {
    if (user.empty())
        return false;
    std::string name = user, domain;
    bool given = false;
    if (!LookupAccountSidText(name, domain, given))
        return false;
    const std::optional<Account> account = identity_.LookupAccount(name);
    if (!account)
        return false;
    // Root counts even when the administrators' group does not exist.
    if (account->uid == 0)
        return true;
    const std::optional<gid_t> administrators =
        identity_.GroupId(platform::GetSetting("AdministratorsGroup", "sudo"));
    if (!administrators)
        return false;
    const std::vector<gid_t> groups = identity_.GroupsOf(name, account->gid);
    return std::find(groups.begin(), groups.end(), *administrators) != groups.end();
}

// The chdir comes first, so a relative argv[0] is looked up from workingFolder, and a failed execv
// leaves the process in that folder.
int ExecInPlace(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (argv.empty())
        return EINVAL;
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
        return errno;
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers refer to the caller's strings, so the loop takes each one by reference; a
        // copy would be gone before execv reads it.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    return errno;
}

}  // namespace elevrun
