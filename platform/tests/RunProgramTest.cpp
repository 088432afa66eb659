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

// The processes a program sees: the numbered names in /proc, listed by find, which asks no file's
// status for it (ls asks through statx, which some container runtimes' filters refuse).
const std::vector<std::string> kListProc = {"/usr/bin/find", "/proc",  "-mindepth", "1",    "-maxdepth", "1",
                                            "-name",         "[0-9]*", "-printf",   "%f\\n"};

TEST(RunProgramTest, AProgramStartedAloneSeesNoProcessOfTheTest) {
    std::string why;
    if (!fwtest::CanStartAlone(&why)) {
        GTEST_SKIP() << "no process-id namespace can be made here: " << why;
    }
    fwtest::TestFolder scratch("run-alone");
    const fwtest::ProcessResult alone = fwtest::RunProgram(kListProc, scratch.Path(), fwtest::Sight::Alone);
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
    const fwtest::ProcessResult shared = fwtest::RunProgram(kListProc, scratch.Path());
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

// A copy of the counted program runs beside the test. Where copies can start alone they cannot see
// it, so nothing is named; where they cannot (the next test turns namespaces off in a child run),
// the test is skipped and the skip names that copy.
TEST(RunProgramTest, ATestOfACountingProgramIsSkippedWhenItsProgramCannotStartAlone) {
    const fwtest::UniquelyNamedSleeper sleeper;
    const fwtest::RunningCopies copy(sleeper.Argv(), 1);
    ASSERT_TRUE(copy.Started());
    ASSERT_EQ(platform::CountProcessesByName(sleeper.Name()), 1);
    std::string why;
    if (fwtest::CanStartAlone(&why)) {
        // Nothing to skip for: a program started alone counts no copy, one started beside it does.
        fwtest::TestFolder scratch("run-count");
        const std::vector<std::string> names = {"/usr/bin/find", "/proc",    "-mindepth", "2",
                                                "-maxdepth",     "2",        "-name",     "comm",
                                                "-exec",         "/bin/cat", "{}",        "+"};
        const fwtest::ProcessResult alone = fwtest::RunProgram(names, scratch.Path(), fwtest::Sight::Alone);
        const fwtest::ProcessResult shared = fwtest::RunProgram(names, scratch.Path());
        const std::vector<std::string> seenAlone = Lines(alone.out);
        const std::vector<std::string> seenShared = Lines(shared.out);
        EXPECT_EQ(std::count(seenAlone.begin(), seenAlone.end(), sleeper.Name()), 0) << alone.out;
        EXPECT_EQ(std::count(seenShared.begin(), seenShared.end(), sleeper.Name()), 1) << shared.out;
        EXPECT_EQ(fwtest::CopiesInSight(sleeper.Name()), "");
        return;
    }
    FWTEST_SKIP_IF_COPIES_IN_SIGHT(sleeper.Name());
    ADD_FAILURE() << "copies cannot start alone (" << why << "), yet the running copy was not named";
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
