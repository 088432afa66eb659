/*
 * Decides at start-up whether the program may go on or has to be started again with privileges.
 * The constructor binds the elevation functions from the library, and ElevateIfNeeded asks them
 * about the user, takes the relaunch lock and passes the program's path and its quoted command
 * line to the relaunch. QuoteCommandLine does the quoting and needs no library.
 */
#include "fusewright/app/Elevrun.h"

#include <cstdio>

#include "platform/Module.h"
#include "platform/UiService.h"

namespace {

constexpr char kElevateFailedCaption[] = "Elevate privileges failed...";

void DebugString(const char* text) {
    std::fputs(text, stderr);
}

}  // namespace

CElevrun::CElevrun() {
    // A failed load only leaves the exports null; ElevateIfNeeded then treats the user as
    // unprivileged and reports the missing library in a message box.
    if (!m_Library.OpenInProgramFolder(kLibraryFileName)) {
        DebugString("Load libElevrun.so failed\n");
        return;
    }
    m_Exports.RunasUserA = m_Library.Function<decltype(m_Exports.RunasUserA)>("RunasUserA");
    m_Exports.IsUserAdminPrivilege =
        m_Library.Function<decltype(m_Exports.IsUserAdminPrivilege)>("IsUserAdminPrivilege");
    m_Exports.IsElevated = m_Library.Function<decltype(m_Exports.IsElevated)>("IsElevated");
}

CElevrun::CElevrun(const ElevrunExports& exports) : m_Exports(exports) {}

CElevrun::~CElevrun() {
    m_RelaunchMutex.Release();
    // The function pointers point into the library, so they are cleared before it is closed.
    m_Exports = {};
    m_Library.Close();
}

std::optional<int> CElevrun::ElevateIfNeeded(int exitCode, const std::vector<std::string>& argv) {
    if (m_Exports.IsUserAdminPrivilege != nullptr && m_Exports.IsUserAdminPrivilege() != 0) {
        return std::nullopt;
    }
    bool alreadyHeld = false;
    // Only a lock reported as already held ends the start here. If Acquire fails in another way,
    // the relaunch goes on without the lock.
    if (!m_RelaunchMutex.Acquire(kRelaunchMutexName, &alreadyHeld) && alreadyHeld) {
        platform::ShowMessageBox("Elevate privileges as administrator failed, can not execute the programme!",
                                 kElevateFailedCaption, platform::MB_ICONEXCLAMATION);
        return kElevationFailedExitCode;
    }
    const std::string path = platform::ProgramPath();
    const std::string commandLine = fusewright::QuoteCommandLine(argv);
    int result = exitCode;
    // Result already holds the caller's exit code for a relaunch that works; the two failure
    // branches replace it.
    if (m_Exports.RunasUserA == nullptr) {
        DebugString("Call Elevrun failed, can't elevat privilege to run!\n");
        platform::ShowMessageBox(
            std::string("Load ") + kLibraryFileName + " failed, can not elevate privileges to run the programme!",
            kElevateFailedCaption, platform::MB_ICONEXCLAMATION);
        result = kElevationFailedExitCode;
    } else if (m_Exports.RunasUserA(nullptr, nullptr, path.c_str(), commandLine.c_str(), 1, 1, 0) == 0) {
        DebugString("Call Elevrun failed, can't elevat privilege to run!\n");
        platform::ShowMessageBox("Elevate privileges as administrator failed, can not execute the programme!",
                                 kElevateFailedCaption, platform::MB_ICONEXCLAMATION);
        result = kElevationFailedExitCode;
    }
    // Reached after success and failure alike, so the lock is not kept beyond the relaunch attempt
    // and its message.
    m_RelaunchMutex.Release();
    return result;
}

namespace fusewright {

std::string QuoteCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        // An empty argument is written as two quotation marks, so the line is empty only before
        // the first argument.
        if (!line.empty()) {
            line += ' ';
        }
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        line += '"';
        // Backslashes are held back until the next character shows whether they must be doubled.
        // For a, backslash, quotation mark, b, the one held back becomes 1 * 2 + 1 = 3 backslashes
        // before the mark.
        size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quotation mark are doubled, and the mark is escaped.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Trailing backslashes are doubled so that they do not escape the closing mark.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace fusewright
