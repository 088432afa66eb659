// Child processes from an argument vector: arguments passed literally, exit codes, working
// folder, captured output, waiting with an idle callback.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/Spawn.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::ReadFile;
using fwtest::TestFolder;
using platform::Spawn;
using platform::SpawnOptions;

// Each call returns a fresh object, so a test can set further options on its copy without changing
// another test's.
SpawnOptions Captured() {
    SpawnOptions o;
    o.captureOutput = true;
    return o;
}

TEST(Spawn, ArgumentsArePassedLiterallyNeverThroughAShell) {
    TestFolder folder;
    const std::string victim = folder / "x";
    fwtest::WriteFile(victim, "still here");
    // Each argument holds something a shell would act on: it would run rm on the victim, expand
    // $HOME, the backquotes and the star, and strip the quotes. echo joins its arguments with one
    // space, so the two spaces survive only if that argument arrives whole.
    auto r = Spawn({"/bin/echo", "a; rm " + victim, "$HOME", "`id`", "*", "two  spaces", "'q'"}, Captured());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a; rm " + victim + " $HOME `id` * two  spaces 'q'\n");
    EXPECT_EQ(ReadFile(victim), std::string("still here"));
}

TEST(Spawn, SingleArgumentWithMetacharacters) {
    auto r = Spawn({"/bin/echo", "a; rm x"}, Captured());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "a; rm x\n");
}

TEST(Spawn, NameWithoutSlashIsLookedUpOnPath) {
    auto r = Spawn({"echo", "found"}, Captured());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "found\n");
}

TEST(Spawn, ExitCodes) {
    EXPECT_EQ(Spawn({"/bin/true"}).exitCode, 0);
    EXPECT_EQ(Spawn({"/bin/false"}).exitCode, 1);
    EXPECT_EQ(Spawn({"/bin/sh", "-c", "exit 42"}).exitCode, 42);
    // Killed by a signal: 128 + the signal.
    EXPECT_EQ(Spawn({"/bin/sh", "-c", "kill -9 $$"}).exitCode, 128 + SIGKILL);
    // The same mapping must hold when output is captured: SIGTERM is 15, so 143 is expected.
    EXPECT_EQ(Spawn({"/bin/sh", "-c", "kill -TERM $$"}, Captured()).exitCode, 128 + SIGTERM);
}

TEST(Spawn, WorkingFolder) {
    TestFolder folder;
    char real[PATH_MAX];
    // pwd -P prints the path with links resolved, so the expected path is resolved too; the
    // temporary folder may lie behind a link.
    ASSERT_NE(realpath(folder.Path().c_str(), real), nullptr);
    SpawnOptions o = Captured();
    o.workingFolder = folder.Path();
    auto r = Spawn({"/bin/pwd", "-P"}, o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, std::string(real) + "\n");

    // A working folder that can't be entered counts as a failure to start, and the error names the
    // folder.
    o.workingFolder = folder / "missing";
    r = Spawn({"/bin/pwd"}, o);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("missing"), std::string::npos) << r.error;
}

TEST(Spawn, ErrorOutputIsCapturedToo) {
    auto r = Spawn({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, Captured());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "out\nerr\n");
}

// A million bytes is more than a pipe holds by default, so the child would block in write unless
// the parent reads while it waits.
TEST(Spawn, LargeOutputDoesNotBlockTheChild) {
    auto r = Spawn({"/usr/bin/head", "-c", "1000000", "/dev/zero"}, Captured());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.size(), 1000000u);
}

TEST(Spawn, OutputGoesToTheSinkInPiecesAndIsNotKept) {
    SpawnOptions o = Captured();
    size_t total = 0;
    size_t largest = 0;
    // 1000000 is 1956 * 511 + 484, so the output can't divide evenly into pieces: the total shows
    // that the short remainder is delivered too, and the largest that a full piece occurs and none
    // exceeds the limit.
    o.outputPiece = 511;
    o.outputSink = [&](const char*, size_t size) {
        total += size;
        largest = std::max(largest, size);
    };
    auto r = Spawn({"/usr/bin/head", "-c", "1000000", "/dev/zero"}, o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(total, 1000000u);
    EXPECT_EQ(largest, 511u);
    EXPECT_TRUE(r.output.empty());
}

TEST(Spawn, ProgramThatCannotStart) {
    auto r = Spawn({"/nonexistent/program", "x"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.pid, -1);
    EXPECT_NE(r.error.find("/nonexistent/program"), std::string::npos) << r.error;
    EXPECT_FALSE(Spawn({"no-such-program-anywhere-fw"}).started);
    EXPECT_FALSE(Spawn({}).started);
}

TEST(Spawn, IdleIsCalledWhileWaiting) {
    int calls = 0;
    SpawnOptions o;
    o.idle = [&calls] { ++calls; };
    auto r = Spawn({"/bin/sleep", "0.35"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(calls, 2);

    // Counting restarts, so the calls of the first run can't satisfy the check for the capturing
    // run.
    calls = 0;
    o.captureOutput = true;
    r = Spawn({"/bin/sh", "-c", "echo start; sleep 0.35; echo end"}, o);
    EXPECT_EQ(r.output, "start\nend\n");
    EXPECT_GE(calls, 2);
}

TEST(Spawn, WaitEndsWithTheChildEvenWhenAGrandchildKeepsThePipe) {
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the write end of the pipe, so end of file would come only
    // after 30 seconds. The wait must therefore end on the shell's exit; the bound of 20 seconds
    // below tells the two apart.
    auto r = Spawn({"/bin/sh", "-c", "sleep 30 & echo $!"}, Captured());
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    int grandchild = atoi(r.output.c_str());
    // atoi gives 0 when no number was printed, and kill with 0 would signal the test's own process
    // group.
    if (grandchild > 0)
        kill(grandchild, SIGKILL);
    EXPECT_LT(waited, std::chrono::seconds(20));
}

TEST(Spawn, WithoutWaitingGivesThePid) {
    SpawnOptions o;
    o.wait = false;
    auto r = Spawn({"/bin/sh", "-c", "exit 7"}, o);
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(r.exitCode, -1);
    int status = 0;
    // With wait off, collecting the child is left to the caller, and the exit code stays -1 in the
    // result.
    ASSERT_EQ(waitpid(r.pid, &status, 0), r.pid);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Spawn, PollChildFollowsAChildStartedWithoutWaiting) {
    SpawnOptions o;
    o.wait = false;
    auto r = Spawn({"/bin/sleep", "30"}, o);
    ASSERT_TRUE(r.started) << r.error;
    int exitCode = 0;
    EXPECT_EQ(platform::PollChild(r.pid, exitCode), platform::ChildState::Running);
    ASSERT_EQ(kill(r.pid, SIGTERM), 0);
    platform::ChildState state;
    // kill returns before the child has necessarily ended, so polling goes on until the state
    // changes.
    while ((state = platform::PollChild(r.pid, exitCode)) == platform::ChildState::Running) {
    }
    EXPECT_EQ(state, platform::ChildState::Ended);
    EXPECT_EQ(exitCode, 128 + SIGTERM);
    // Reaped: no longer a child of ours.
    EXPECT_EQ(platform::PollChild(r.pid, exitCode), platform::ChildState::Unknown);
    // The failed poll overwrites the 143 left by the one before.
    EXPECT_EQ(exitCode, -1);
}

TEST(Spawn, DiscardedOutputReachesNeitherStream) {
    // The run without discarding is the control: it proves that the child's output does reach the
    // captured streams.
    for (const bool discard : {false, true}) {
        SpawnOptions o;
        o.discardOutput = discard;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto r = Spawn({"/bin/sh", "-c", "echo out; echo err >&2"}, o);
        // Both captures end before the first ASSERT, which would otherwise return with the streams
        // still redirected.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(out, discard ? "" : "out\n") << discard;
        EXPECT_EQ(err, discard ? "" : "err\n") << discard;
    }
}

TEST(Spawn, RelativeProgramPathIsFromTheCurrentFolder) {
    TestFolder folder;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // ./echo exists in /bin but not in the child's working folder, so the start succeeds only if
    // the path is resolved against the caller's folder.
    ASSERT_EQ(chdir("/bin"), 0);
    SpawnOptions o = Captured();
    o.workingFolder = folder.Path();
    auto r = Spawn({"./echo", "relative"}, o);
    // The current folder belongs to the whole process, so it is restored before a failed check on
    // the result can leave the test.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "relative\n");
}

}  // namespace
