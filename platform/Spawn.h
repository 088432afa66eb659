// Child processes started from an argument vector, never through a shell.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct SpawnOptions {
    std::string workingFolder{};  // empty: the current folder
    bool captureOutput = false;   // standard output and error go to a pipe
    bool discardOutput = false;   // without captureOutput: standard output and error go to /dev/null
    bool wait = true;             // wait for the child to end
    // Called about every 100 ms while waiting, for instance to keep a window alive.
    std::function<void()> idle{};
    // With captureOutput: when set, the output is handed here as it arrives, in pieces of at most
    // outputPiece bytes, and not kept in the result.
    std::function<void(const char* data, size_t size)> outputSink{};
    size_t outputPiece = 16384;
};

struct SpawnResult {
    bool started = false;
    int pid = -1;
    int exitCode = -1;   // valid when waited for; 128 + signal when the child was killed
    std::string output;  // what the child wrote, when captured without a sink
    std::string error;   // why it could not be started
};

// argv[0] is the program: an absolute path, or a name looked up on PATH.
SpawnResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// For a child started without waiting: Running while it runs; Ended once it has ended, reaping it
// and setting exitCode as SpawnResult::exitCode; Unknown when it is no child of this process (or
// was reaped elsewhere), exitCode -1.
enum class ChildState { Running, Ended, Unknown };
ChildState PollChild(int pid, int& exitCode);

}  // namespace platform
