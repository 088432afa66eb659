#include "platform/testing/RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/FullIo.h"
#include "platform/testing/Files.h"

extern char** environ;

namespace fwtest {

std::string BinDir() {
    return FW_BIN_DIR;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& scratch) {
    ProcessResult result;
    const std::string outPath = scratch + "/child.out";
    const std::string errPath = scratch + "/child.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "FUSEWRIGHT_EMULATOR=", 20) != 0) {
            env.push_back(*e);
        }
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    int status = 0;
    base::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath).value_or(std::string{});
    result.err = ReadFile(errPath).value_or(std::string{});
    return result;
}

RunningCopies::RunningCopies(const std::vector<std::string>& argv, int count) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < count; ++i) {
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            started_ = false;
            break;
        }
        pids_.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
}

RunningCopies::~RunningCopies() {
    for (int pid : pids_) {
        ::kill(pid, SIGKILL);
        base::RetryOnEintr([&] { return ::waitpid(pid, nullptr, 0); });
    }
}

}  // namespace fwtest
