// The generator's start-up installs the crash reporter of its folder with the program's subject.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

// Lays out a scratch folder as an installation, the crashing start program beside its crash
// library, runs it there and reads back the single report it leaves in QVDebugLog.
TEST(SerialforgeApp, ACrashLeavesAReportWithTheGeneratorsSubject) {
    fwtest::TestFolder folder("serialforge-crash");
    std::filesystem::create_directories(folder / "prog");
    const std::string program = folder / "prog/Serialforge";
    std::filesystem::copy_file(FW_SERIALFORGE_CRASH_START, program);
    std::filesystem::copy_file(FW_CRASHRPT_LIBRARY, folder / "prog/libCrashRpt.so");
    ::chmod(program.c_str(), 0755);
    const fwtest::ProcessResult result = fwtest::RunProgram({program}, folder.Path(), fwtest::Sight::Alone);
    // The printed line proves the program got as far as its crash; the exit code is only shown on
    // a mismatch.
    ASSERT_EQ(result.out, "crashing\n") << "exit code " << result.exitCode;
    const std::vector<std::string> reports = fwtest::FolderEntries(folder / "prog/QVDebugLog");
    // Stops the test here on any other count, since reports[0] is indexed next.
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = fwtest::ReadFile(folder / ("prog/QVDebugLog/" + reports[0])).value_or("");
    EXPECT_NE(report.find("Subject: Crash report for Fusewright Serial Number Generator tool.\n"),
              std::string::npos)
        << report;
}

}  // namespace
