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

}  // namespace fwtest
