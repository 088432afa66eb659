#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

struct Crash {
    int exitCode;
    bool reachedCrash;
    std::vector<std::string> reports;  // names in QVDebugLog
    std::string report;                // the first one's text
};

// Runs a copy of the crasher from a program folder of its own.
Crash RunCrasher(const fwtest::TestFolder& folder, const std::string& how) {
    const std::string program = folder / "prog/Crasher";
    std::filesystem::create_directories(folder / "prog");
    std::filesystem::copy_file(FW_CRASHRPT_CRASHER, program, std::filesystem::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
    const fwtest::ProcessResult result = fwtest::RunProgram({program, FW_CRASHRPT_LIBRARY, how}, folder.Path());
    Crash crash{result.exitCode, result.out == "crashing\n", fwtest::FolderEntries(folder / "prog/QVDebugLog"), {}};
    if (!crash.reports.empty())
        crash.report = fwtest::ReadFile(folder / ("prog/QVDebugLog/" + crash.reports[0])).value_or("");
    return crash;
}

TEST(CrashRpt, AFatalSignalLeavesAReportAndStillEndsTheProcess) {
    struct Case {
        const char* how;
        const char* signal;
    } cases[] = {
        {"segv", "Signal: 11 (SIGSEGV)"},
        {"abort", "Signal: 6 (SIGABRT)"},
    };
    for (const Case& c : cases) {
        fwtest::TestFolder folder("crashrpt");
        const Crash crash = RunCrasher(folder, c.how);
        ASSERT_TRUE(crash.reachedCrash) << c.how << ": exit code " << crash.exitCode;
        EXPECT_NE(crash.exitCode, 0) << c.how;
        ASSERT_EQ(crash.reports.size(), 1u) << c.how;
        EXPECT_EQ(crash.reports[0].rfind("Crasher_crash_", 0), 0u) << crash.reports[0];
        // The report names the process that crashed, as its file name does. The two signals end in
        // different digits, so a process id overwritten by the signal's number shows in one of them.
        const std::string name = crash.reports[0];
        const size_t idStart = std::strlen("Crasher_crash_");
        const size_t idEnd = name.rfind(".txt");
        ASSERT_NE(idEnd, std::string::npos) << name;
        const std::string id = name.substr(idStart, idEnd - idStart);
        EXPECT_NE(crash.report.find("\nProcess: " + id + "\n"), std::string::npos)
            << c.how << ": " << crash.report;
        EXPECT_NE(crash.report.find("Subject: Crash report for Fusewright tool.\n"), std::string::npos) << crash.report;
        EXPECT_NE(crash.report.find(c.signal), std::string::npos) << crash.report;
        // The backtrace names the crashing program's frames.
        const size_t trace = crash.report.find("Backtrace:\n");
        ASSERT_NE(trace, std::string::npos) << crash.report;
        EXPECT_NE(crash.report.find("Crasher", trace), std::string::npos) << crash.report;
        if (std::string(c.how) == "abort") {
            EXPECT_EQ(crash.exitCode, 128 + 6);
        }
    }
}

TEST(CrashRpt, NoReportOnceUninstalled) {
    fwtest::TestFolder folder("crashrpt");
    const Crash crash = RunCrasher(folder, "uninstalled");
    ASSERT_TRUE(crash.reachedCrash) << crash.exitCode;
    EXPECT_NE(crash.exitCode, 0);
    EXPECT_TRUE(crash.reports.empty());
}

}  // namespace
