// Programs a test starts alone see only what the test started, whatever else runs on the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "platform/Module.h"
#include "platform/SingleInstance.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RunProgramTest, AProgramStartedAloneSeesNoProcessOfTheTest) {
    std::string why;
    if (!fwtest::CanStartAlone(&why)) {
        GTEST_SKIP() << "no process-id namespace can be made here: " << why;
    }
    fwtest::TestFolder scratch("run-alone");
    const fwtest::ProcessResult alone =
        fwtest::RunProgram({"/bin/ls", "/proc"}, scratch.Path(), fwtest::Sight::Alone);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    std::set<std::string> processes;
    for (const std::string& line : Lines(alone.out)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            processes.insert(line);
        }
    }
    // The namespace's first process and the program itself.
    EXPECT_EQ(processes, (std::set<std::string>{"1", "2"})) << alone.out;

    // Started shared, the same program sees this test.
    const fwtest::ProcessResult shared = fwtest::RunProgram({"/bin/ls", "/proc"}, scratch.Path());
    ASSERT_EQ(shared.exitCode, 0) << shared.err;
    const std::vector<std::string> seen = Lines(shared.out);
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::to_string(getpid())), seen.end());
}

TEST(RunProgramTest, AProgramStartedAloneHasRuntimeAndTemporaryFoldersOfItsOwn) {
    fwtest::TestFolder scratch("run-alone");
    const fwtest::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/of-the-user");
    const fwtest::ScopedEnv tmp("TMPDIR", "/tmp");
    const fwtest::ProcessResult run =
        fwtest::RunProgram({"/usr/bin/env"}, scratch.Path(), fwtest::Sight::Alone);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> names;
    for (const std::string& line : Lines(run.out)) {
        const std::string name = line.substr(0, line.find('='));
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        if (name == "XDG_RUNTIME_DIR" || name == "TMPDIR") {
            const std::string folder = line.substr(name.size() + 1);
            EXPECT_EQ(folder.rfind(scratch.Path() + "/", 0), 0u) << line;
            struct stat st {};
            ASSERT_EQ(stat(folder.c_str(), &st), 0) << line;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << line;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << line;
        }
    }
    EXPECT_EQ(names.count("XDG_RUNTIME_DIR"), 1u);
    EXPECT_EQ(names.count("TMPDIR"), 1u);
}

// Killing copies started alone ends them and whatever they started: nothing is left running.
TEST(RunProgramTest, CopiesStartedAloneEndWithTheObject) {
    const fwtest::UniquelyNamedSleeper sleeper;
    fwtest::TestFolder scratch("run-alone");
    {
        const fwtest::RunningCopies copies(sleeper.Argv(), 2, scratch.Path(), fwtest::Sight::Alone);
        ASSERT_TRUE(copies.Started());
        EXPECT_EQ(platform::CountProcessesByName(sleeper.Name()), 2);
    }
    EXPECT_EQ(platform::CountProcessesByName(sleeper.Name()), 0);
}

// Run by the next test with namespaces turned off; elsewhere it passes only where copies started
// alone cannot see the one started here.
TEST(RunProgramTest, ATestOfACountingProgramIsSkippedWhenItsProgramCannotStartAlone) {
    const fwtest::UniquelyNamedSleeper sleeper;
    const fwtest::RunningCopies copy(sleeper.Argv(), 1);
    ASSERT_TRUE(copy.Started());
    FWTEST_SKIP_IF_COPIES_IN_SIGHT(sleeper.Name());
    std::string why;
    EXPECT_TRUE(fwtest::CanStartAlone(&why)) << why;
    EXPECT_EQ(fwtest::CopiesInSight(sleeper.Name() + "-none"), "");
}

TEST(RunProgramTest, WithoutNamespacesTheSkipNamesTheRunningCopy) {
    if (std::getenv("FWTEST_NO_PID_NAMESPACE") != nullptr) {
        GTEST_SKIP() << "runs the test above in a copy of this program";
    }
    fwtest::TestFolder scratch("run-skip");
    const fwtest::ScopedEnv off("FWTEST_NO_PID_NAMESPACE", "1");
    const fwtest::ProcessResult run = fwtest::RunProgram(
        {platform::ProgramPath(),
         "--gtest_filter=RunProgramTest.ATestOfACountingProgramIsSkippedWhenItsProgramCannotStartAlone"},
        scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  SKIPPED ] 1 test"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(turned off by FWTEST_NO_PID_NAMESPACE), and fw"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" runs already: pid "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/named-sleeper-"), std::string::npos) << "the copy's path: " << run.out;
}

}  // namespace
