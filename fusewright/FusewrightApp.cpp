/*
 * Starts the program and takes it down again, with the crash reporter library loaded around
 * everything else. RunProgramFrame installs the reporter, sets up the toolkit and the UI services,
 * and hands the command line to an init function. For this program that is InitInstance, which may
 * end early for elevation, refuses to run beside another copy and otherwise shows the main window.
 * InstallCrashReporter and UninstallCrashReporter share one state object, and the latter runs at
 * exit.
 */
#include "fusewright/FusewrightApp.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/common/QVDebugLib.h"
#include "fusewright/Elevrun.h"
#include "fusewright/FusewrightDlg.h"
#include "fusewright/ProgramLog.h"
#include "platform/DynLib.h"
#include "platform/SingleInstance.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtUiService.h"

#ifndef FW_CRASH_REPORT_RECIPIENT
#define FW_CRASH_REPORT_RECIPIENT ""
#endif

namespace fusewright {
namespace {

using InstallExFn = void* (*)(void* getLogFile, const char* to, const char* subject, int first, int second);
using UninstallExFn = int (*)(void* state);

struct CrashReporterState {
    platform::DynLib library;
    // Handle returned by InstallEx and passed back to UninstallEx; null when there is nothing to
    // uninstall.
    void* installed = nullptr;
};

CrashReporterState& CrashReporter() {
    static CrashReporterState* state = new CrashReporterState;  // used up to the very end of exit
    return *state;
}

}  // namespace

std::string GetModuleFolder() {
    return platform::ProgramFolder();
}

std::string FormatFileVersion(const platform::VersionRecord& record) {
    if (!record.present) {
        return {};
    }
    char text[64];
    if (record.revision != 0) {
        std::snprintf(text, sizeof text, "V%d.%d.%d.%d", record.major, record.minor, record.build, record.revision);
    } else {
        std::snprintf(text, sizeof text, "V%d.%d.%d", record.major, record.minor, record.build);
    }
    return text;
}

std::string GetFileVersionString() {
    return FormatFileVersion(platform::FileVersion());
}

std::string GetCrashReporterPath() {
    const std::string folder = platform::ProgramFolder();
    // The two parts are joined without a separator, so the folder has to end in one.
    return folder.empty() ? std::string() : folder + kCrashReporterFileName;
}

bool InstallCrashReporter(const char* recipient, const char* subject, int firstFlag, int secondFlag) {
    CrashReporterState& state = CrashReporter();
    const std::string path = GetCrashReporterPath();
    if (!state.library.IsOpen() && (path.empty() || !state.library.Open(path))) {
        return false;
    }
    const auto install = state.library.Function<InstallExFn>("InstallEx");
    std::fputs("Calling InstallEx\n", stderr);
    if (install == nullptr) {
        return false;
    }
    state.installed = install(nullptr, recipient, subject, firstFlag, secondFlag);
    return true;
}

void UninstallCrashReporter() {
    CrashReporterState& state = CrashReporter();
    if (!state.library.IsOpen()) {
        return;
    }
    // UninstallEx is code inside the library, so it has to run before Close.
    if (state.installed != nullptr) {
        const auto uninstall = state.library.Function<UninstallExFn>("UninstallEx");
        std::fputs("Calling UninstallEx\n", stderr);
        if (uninstall != nullptr) {
            uninstall(state.installed);
        }
        state.installed = nullptr;
    }
    state.library.Close();
}

bool ReportAnotherInstance(const std::string& programFileName, const char* text) {
    // The count includes this process, so 1 means that no other copy is running.
    if (platform::CountProcessesByName(programFileName) <= 1) {
        return false;
    }
    platform::ShowMessageBox(text, "", platform::MB_ICONEXCLAMATION);
    return true;
}

int InitInstance(const std::vector<std::string>& argv) {
    int exitCode = 0;
    {
        CElevrun elevrun;
        // A value means that the program ends here with that exit code; an empty result lets the
        // start go on.
        if (const std::optional<int> end = elevrun.ElevateIfNeeded(0, argv)) {
            return *end;
        }
        C_QVDebugLib::GetOrCreate(kProgramName);
        if (!ReportAnotherInstance(kProgramFileName)) {
            CFusewrightDlg dialog;
            dialog.exec();
        }
    }
    return exitCode;
}

int RunProgramFrame(int argc, char** argv, const char* crashReportSubject,
                    const std::function<int(const std::vector<std::string>&)>& initInstance) {
    InstallCrashReporter(FW_CRASH_REPORT_RECIPIENT, crashReportSubject, 1, 0);
    std::atexit(UninstallCrashReporter);
    // A program that was killed left its private folder (images, deciphered copies) behind.
    platform::SweepStalePrivateTempDirs();
    const std::vector<std::string> arguments(argv, argv + argc);
    // The program takes no options of the toolkit: only the program name reaches it.
    int toolkitArgc = 1;
    // QApplication keeps references to the argument count and array, so both must outlive it.
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    // On Unix, QApplication takes the locale from the environment, so this call has to follow its
    // construction. Otherwise a decimal comma could get into the C library's number formatting and
    // parsing.
    std::setlocale(LC_NUMERIC, "C");
    platform::qt::QtUiService ui;
    platform::qt::QtLauncher launcher;
    platform::SetUiService(&ui);
    platform::Launcher* previousLauncher = platform::SetLauncher(&launcher);
    const int exitCode = initInstance(arguments);
    // The launcher and the UI service are locals of this function, so the global pointers must let
    // go of them before it returns.
    platform::SetLauncher(previousLauncher);
    platform::SetUiService(nullptr);
    return exitCode;
}

int RunFusewright(int argc, char** argv) {
    return RunProgramFrame(argc, argv, kCrashReportSubject, InitInstance);
}

}  // namespace fusewright
