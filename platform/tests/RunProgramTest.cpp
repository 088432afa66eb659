// Programs a test starts alone see only what the test started, whatever else runs on the machine.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// The processes a program sees, as a copy of this test program lists them when FWTEST_LIST_PROCESSES
// is set: a line "<pid> <command name>" for each numbered name in /proc, read from the folder alone
// (no file's status is asked, which some container runtimes' filters refuse). Processes come and go
// while it reads: one that has ended before its name is read is passed over, never an error, so the
// listing does not depend on what else runs on the machine.
[[maybe_unused]] const bool kListsProcesses = [] {
    if (std::getenv("FWTEST_LIST_PROCESSES") == nullptr) {
        return false;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        std::fprintf(stderr, "cannot read /proc: %s\n", std::strerror(errno));
        std::_Exit(2);
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream comm("/proc/" + name + "/comm");
        std::string command;
        std::getline(comm, command);
        std::printf("%s %s\n", name.c_str(), command.c_str());
    }
    closedir(proc);
    std::fflush(stdout);
    std::_Exit(0);
}();

struct Process {
    std::string id;
    std::string command;
};

// Runs the listing in a copy of this program, seen as `sight` says.
std::vector<Process> ProcessesSeen(const std::string& scratch, fwtest::Sight sight, std::string* error) {
    const fwtest::ScopedEnv list("FWTEST_LIST_PROCESSES", "1");
    const fwtest::ProcessResult run = fwtest::RunProgram({platform::ProgramPath()}, scratch, sight);
    std::vector<Process> seen;
    if (run.exitCode != 0) {
        *error = "the listing exited with " + std::to_string(run.exitCode) + ": " + run.err;
        return seen;
    }
    for (const std::string& line : Lines(run.out)) {
        const size_t blank = line.find(' ');
        seen.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
    }
    return seen;
}

TEST(RunProgramTest, AProgramStartedAloneSeesNoProcessOfTheTest) {
    std::string why;
    if (!fwtest::CanStartAlone(&why)) {
        GTEST_SKIP() << "no process-id namespace can be made here: " << why;
    }
    fwtest::TestFolder scratch("run-alone");
    std::string error;
    std::set<std::string> alone;
    for (const Process& process : ProcessesSeen(scratch.Path(), fwtest::Sight::Alone, &error)) {
        alone.insert(process.id);
    }
    ASSERT_EQ(error, "");
    // The namespace's first process and the program itself.
    EXPECT_EQ(alone, (std::set<std::string>{"1", "2"}));

    // Started shared, the same program sees this test.
    bool seesTheTest = false;
    for (const Process& process : ProcessesSeen(scratch.Path(), fwtest::Sight::Shared, &error)) {
        seesTheTest = seesTheTest || process.id == std::to_string(getpid());
    }
    ASSERT_EQ(error, "");
    EXPECT_TRUE(seesTheTest);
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
        std::string error;
        const auto copiesSeen = [&](fwtest::Sight sight) {
            const std::vector<Process> seen = ProcessesSeen(scratch.Path(), sight, &error);
            return std::count_if(seen.begin(), seen.end(),
                                 [&](const Process& process) { return process.command == sleeper.Name(); });
        };
        EXPECT_EQ(copiesSeen(fwtest::Sight::Alone), 0);
        EXPECT_EQ(copiesSeen(fwtest::Sight::Shared), 1);
        EXPECT_EQ(error, "");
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
