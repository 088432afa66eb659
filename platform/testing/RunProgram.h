// Runs a program of the build from its argument vector (no shell) and collects its exit code and
// output.
#pragma once

#include <string>
#include <vector>

namespace fwtest {

// The build's bin/, where the programs and libraries are.
std::string BinDir();

struct ProcessResult {
    int exitCode = -1;  // 128 + the signal when the program was killed
    std::string out;
    std::string err;
};

// Output goes through files in scratch. FUSEWRIGHT_EMULATOR is removed from the child's
// environment, so that only its arguments choose an emulator root.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& scratch);

// Copies of a program started from one argument vector that run while the object lives (output to
// nothing); they are killed and reaped when it goes. Started() says whether every copy started.
class RunningCopies {
public:
    RunningCopies(const std::vector<std::string>& argv, int count);
    ~RunningCopies();
    RunningCopies(const RunningCopies&) = delete;
    RunningCopies& operator=(const RunningCopies&) = delete;
    bool Started() const { return started_; }

private:
    std::vector<int> pids_;
    bool started_ = true;
};

}  // namespace fwtest
