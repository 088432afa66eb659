// Child processes from an argument vector with posix_spawn; never a shell.
//
// argv[0] with a '/' is a path (a relative one is taken from the current folder, before the
// child changes to its working folder); without one it is looked up on PATH (posix_spawnp). The
// child gets the parent's environment, an empty signal mask and default signal dispositions.
// With captureOutput (only when waiting), standard output and error share one pipe that is
// drained while waiting, so a child that writes a lot never blocks; the output is kept in the result
// or handed to the caller's sink in pieces. Waiting ends when the child
// ends, even if a grandchild still holds the pipe open; what is in the pipe by then is taken.
// Without waiting the child is not reaped here: the caller may waitpid() its pid.
#include "platform/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

extern char** environ;

namespace platform {
namespace {

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reads what the pipe has now, into the result or piece by piece into the sink; false at end of
// file or on an error.
bool ReadAvailable(int fd, const SpawnOptions& options, std::string& out) {
    char chunk[16384];
    const size_t piece = std::clamp<size_t>(options.outputPiece, 1, sizeof chunk);
    for (;;) {
        ssize_t n = ::read(fd, chunk, piece);
        if (n > 0) {
            if (options.outputSink)
                options.outputSink(chunk, static_cast<size_t>(n));
            else
                out.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
}

// A descriptor that becomes readable when the child ends, where the kernel has them.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

constexpr int kIdleIntervalMs = 100;
constexpr int kFallbackPollMs = 10;  // how often the end of the child is checked without a pidfd

void Wait(pid_t pid, const SpawnOptions& options, base::ScopedFd& pipe, SpawnResult& result) {
    int status = 0;
    if (!options.idle && !pipe.Valid()) {
        if (base::RetryOnEintr([&] { return waitpid(pid, &status, 0); }) < 0)
            return;
        result.exitCode = ExitCodeOf(status);
        return;
    }

    base::ScopedFd pidFd(OpenPidFd(pid));
    int64_t lastIdle = NowMs();
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.exitCode = ExitCodeOf(status);
            if (pipe.Valid())
                ReadAvailable(pipe.Get(), options, result.output);
            return;
        }
        if (done < 0 && errno != EINTR)
            return;  // reaped elsewhere: the exit code is unknown

        pollfd fds[2];
        nfds_t count = 0;
        if (pipe.Valid())
            fds[count++] = {pipe.Get(), POLLIN, 0};
        if (pidFd.Valid())
            fds[count++] = {pidFd.Get(), POLLIN, 0};
        int timeout = -1;
        if (options.idle)
            timeout = static_cast<int>(std::max<int64_t>(0, lastIdle + kIdleIntervalMs - NowMs()));
        if (!pidFd.Valid() && (timeout < 0 || timeout > kFallbackPollMs))
            timeout = kFallbackPollMs;

        int ready = poll(count ? fds : nullptr, count, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && pipe.Valid() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!ReadAvailable(pipe.Get(), options, result.output))
                pipe.Reset();
        }
        if (options.idle && NowMs() - lastIdle >= kIdleIntervalMs) {
            options.idle();
            lastIdle = NowMs();
        }
    }
}

}  // namespace

SpawnResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = "no program given";
        return result;
    }

    std::string program = argv[0];
    const bool searchPath = program.find('/') == std::string::npos;
    if (!searchPath && program[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            program = std::string(cwd) + "/" + program;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const bool capture = options.captureOutput && options.wait;
    base::ScopedFd readEnd, writeEnd;
    if (capture) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
            return result;
        }
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
        fcntl(readEnd.Get(), F_SETFL, fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int rc = 0;
    if (!options.workingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    if (rc == 0 && capture) {
        rc = posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    } else if (rc == 0 && options.discardOutput) {
        rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    if (rc == 0) {
        rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    writeEnd.Reset();  // only the child writes

    if (rc != 0) {
        result.error = "cannot start " + argv[0];
        if (!options.workingFolder.empty())
            result.error += " in " + options.workingFolder;
        result.error += std::string(": ") + std::strerror(rc);
        return result;
    }
    result.started = true;
    result.pid = pid;
    if (options.wait)
        Wait(pid, options, readEnd, result);
    return result;
}

ChildState PollChild(int pid, int& exitCode) {
    exitCode = -1;
    int status = 0;
    const pid_t done = base::RetryOnEintr([&] { return waitpid(pid, &status, WNOHANG); });
    if (done == 0)
        return ChildState::Running;
    if (done != pid)
        return ChildState::Unknown;
    exitCode = ExitCodeOf(status);
    return ChildState::Ended;
}

}  // namespace platform
