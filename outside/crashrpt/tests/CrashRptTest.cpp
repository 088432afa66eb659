/*
 * Runs the crasher as a child process, so the fatal signal ends that process and not the test run,
 * and then judges the reporter by what is left on disk. RunCrasher gives each run its own program
 * folder and returns the exit code, whether the crash point was reached, and the reports found.
 * The first test compares the report's text with the way the signal arose: a kernel fault, a
 * signal the process sent itself, or one from its child. The second removes the reporter before
 * crashing and expects no report at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

struct Crash {
    int exitCode;
    // Separates a crash from a failed setup: the crasher leaves with codes 2 to 6 before it prints
    // its line, and those are non-zero too.
    bool reachedCrash;
    std::vector<std::string> reports;  // names in QVDebugLog
    std::string report;                // the first one's text
};

// Runs a copy of the crasher from a program folder of its own.
Crash RunCrasher(const fwtest::TestFolder& folder, const std::string& how) {
    // The reporter derives both the report's folder and its name from the running program, so a
    // copy named Crasher under prog yields prog/QVDebugLog/Crasher_crash_<pid>.txt inside the
    // test's own folder.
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
    // Who ended the process: the kernel's fault carries the address it met, a signal that was sent
    // names its sender instead.
    enum class Sender { Kernel, Itself, OtherProcess };
    // Three of the cases end in the same signal 11 and differ only in who raised it, which is what
    // decides between the address and the sender in the report.
    struct Case {
        const char* how;
        const char* signal;
        Sender sender;
    } cases[] = {
        {"segv", "Signal: 11 (SIGSEGV)", Sender::Kernel},
        {"abort", "Signal: 6 (SIGABRT)", Sender::Itself},
        {"raise", "Signal: 11 (SIGSEGV)", Sender::Itself},
        {"sent", "Signal: 11 (SIGSEGV)", Sender::OtherProcess},
    };
    for (const Case& c : cases) {
        fwtest::TestFolder folder("crashrpt");
        const Crash crash = RunCrasher(folder, c.how);
        ASSERT_TRUE(crash.reachedCrash) << c.how << ": exit code " << crash.exitCode;
        EXPECT_NE(crash.exitCode, 0) << c.how;
        // A fresh folder per case makes this count exact; reports of earlier cases would otherwise
        // add up.
        ASSERT_EQ(crash.reports.size(), 1u) << c.how;
        EXPECT_EQ(crash.reports[0].rfind("Crasher_crash_", 0), 0u) << crash.reports[0];
        // The report names the process that crashed, as its file name does. The two signals end in
        // different digits, so a process id overwritten by the signal's number shows in one of them.
        const std::string name = crash.reports[0];
        const size_t idStart = std::strlen("Crasher_crash_");
        const size_t idEnd = name.rfind(".txt");
        ASSERT_NE(idEnd, std::string::npos) << name;
        // For Crasher_crash_812.txt, idStart is 14 and idEnd is 17, which leaves "812".
        const std::string id = name.substr(idStart, idEnd - idStart);
        EXPECT_NE(crash.report.find("\nProcess: " + id + "\n"), std::string::npos)
            << c.how << ": " << crash.report;
        // The crasher tries a second install with the subject "again", which is refused; finding
        // the first subject shows that the refused call changed nothing.
        EXPECT_NE(crash.report.find("Subject: Crash report for Fusewright tool.\n"), std::string::npos) << crash.report;
        EXPECT_NE(crash.report.find(c.signal), std::string::npos) << crash.report;
        const std::string user = " of user " + std::to_string(::getuid()) + "\n";
        switch (c.sender) {
            case Sender::Kernel:
                // The crasher writes to address 16, which the report prints in hexadecimal.
                EXPECT_NE(crash.report.find("\nAddress: 0x10\n"), std::string::npos) << crash.report;
                EXPECT_EQ(crash.report.find("Sent by:"), std::string::npos) << crash.report;
                break;
            case Sender::Itself:
                EXPECT_EQ(crash.report.find("Address:"), std::string::npos) << c.how << ": " << crash.report;
                EXPECT_NE(crash.report.find("\nSent by: process " + id + user), std::string::npos)
                    << c.how << ": " << crash.report;
                break;
            case Sender::OtherProcess: {
                EXPECT_EQ(crash.report.find("Address:"), std::string::npos) << crash.report;
                const size_t sent = crash.report.find("\nSent by: process ");
                ASSERT_NE(sent, std::string::npos) << crash.report;
                const size_t from = sent + std::strlen("\nSent by: process ");
                // The sender's digits run up to the next space. That space also begins the " of
                // user " text, so the comparison below starts at the same position.
                const size_t to = crash.report.find(' ', from);
                ASSERT_NE(to, std::string::npos) << crash.report;
                const std::string sender = crash.report.substr(from, to - from);
                EXPECT_FALSE(sender.empty()) << crash.report;
                EXPECT_EQ(sender.find_first_not_of("0123456789"), std::string::npos) << crash.report;
                // The signal comes from a forked child, whose process id must differ from that of
                // the process that crashed.
                EXPECT_NE(sender, id) << crash.report;
                EXPECT_NE(sender, "0") << crash.report;
                EXPECT_EQ(crash.report.compare(to, user.size(), user), 0) << crash.report;
                break;
            }
        }
        // The backtrace names the crashing program's frames.
        const size_t trace = crash.report.find("Backtrace:\n");
        ASSERT_NE(trace, std::string::npos) << crash.report;
        EXPECT_NE(crash.report.find("Crasher", trace), std::string::npos) << crash.report;
        if (std::string(c.how) == "abort") {
            // Death by a signal is expected as 128 plus its number, so abort gives 134. This also
            // shows that the reporter passed the signal on.
            EXPECT_EQ(crash.exitCode, 128 + 6);
        }
    }
}

TEST(CrashRpt, NoReportOnceUninstalled) {
    fwtest::TestFolder folder("crashrpt");
    const Crash crash = RunCrasher(folder, "uninstalled");
    ASSERT_TRUE(crash.reachedCrash) << crash.exitCode;
    // The argument matches none of the named ways to crash, so the crasher falls through to its
    // bad memory write and must still die from it.
    EXPECT_NE(crash.exitCode, 0);
    EXPECT_TRUE(crash.reports.empty());
}

}  // namespace
