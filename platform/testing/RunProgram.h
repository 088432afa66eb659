// Runs a program of the build from its argument vector (no shell) and collects its exit code and
// output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestFolder.h"

namespace fwtest {

// The build's bin/, where the programs and libraries are.
std::string BinDir();

struct ProcessResult {
    int exitCode = -1;  // 128 + the signal when the program was killed
    std::string out;
    std::string err;
};

// What a started program sees of the machine.
//  Shared: everything, as the test does.
//  Alone: only what the test started. The program runs in a process-id namespace of its own with
//    a /proc of that namespace, where the system lets a test make one (as root, or through a user
//    namespace that maps the test's own user), so that a program that counts the copies of itself
//    or judges what other processes left behind sees no process the test did not start. Where no
//    namespace can be made it runs beside everything else (see CopiesInSight). Either way it gets
//    XDG_RUNTIME_DIR and TMPDIR in folders of its own under the scratch folder, so that no lock
//    file and no temporary folder is shared with the user's own programs.
enum class Sight { Shared, Alone };

// Output goes through files in scratch. FUSEWRIGHT_EMULATOR is removed from the child's
// environment, so that only its arguments choose an emulator root.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& scratch,
                         Sight sight = Sight::Shared);

// Copies of a program started from one argument vector that run while the object lives (output to
// nothing, the test's environment); they are killed and reaped when it goes, a copy started alone
// with everything it started in turn. Started() says whether every copy started. Copies started
// alone run in a namespace each, and end with the thread that started them.
class RunningCopies {
public:
    RunningCopies(const std::vector<std::string>& argv, int count);
    RunningCopies(const std::vector<std::string>& argv, int count, const std::string& scratch, Sight sight);
    ~RunningCopies();
    RunningCopies(const RunningCopies&) = delete;
    RunningCopies& operator=(const RunningCopies&) = delete;
    bool Started() const { return started_; }

private:
    std::vector<int> pids_;
    bool started_ = true;
};

// Whether a program started alone gets a process-id namespace of its own here; why not, when it
// does not (the answer is found once per test program).
bool CanStartAlone(std::string* why = nullptr);

// Empty when a program started alone sees no process of that program name that the test did not
// start: it gets a namespace of its own, or no such process runs. Otherwise the reason to skip
// the test, naming the copies that run.
std::string CopiesInSight(const std::string& programName);

// Skips the test where a program started alone would see copies of programName that the test did
// not start (a program that refuses a second copy of itself would then refuse to start).
#define FWTEST_SKIP_IF_COPIES_IN_SIGHT(programName)                                   \
    if (const std::string fwtestCopiesInSight = ::fwtest::CopiesInSight(programName); \
        !fwtestCopiesInSight.empty())                                                 \
    GTEST_SKIP() << fwtestCopiesInSight

// /bin/sleep copied into a folder of its own under a name that no other process carries, so that
// counting processes by Name() counts only the copies a test starts from Argv().
class UniquelyNamedSleeper {
public:
    UniquelyNamedSleeper();
    const std::string& Name() const { return name_; }
    std::vector<std::string> Argv() const { return {path_, "30"}; }

private:
    TestFolder folder_;
    std::string name_;
    std::string path_;
};

}  // namespace fwtest
