#include "platform/testing/RunProgram.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/SingleInstance.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Files.h"

extern char** environ;

namespace fwtest {
namespace {

// A start made ready in the parent: everything the child needs lives here, so that the child of a
// namespace start, a copy of a process with other threads, calls nothing but the system.
struct Start {
    std::vector<std::string> argvStorage;
    std::vector<std::string> envStorage;
    std::vector<char*> argv;  // empty: a probe that only makes the namespace
    std::vector<char*> env;
    int out = -1;  // descriptors for the child's output (closed on exec)
    int err = -1;
    std::string uidMap;  // with a user namespace: the test's own user and group mapped to themselves
    std::string gidMap;
};

void Prepare(Start& start, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    start.argvStorage = argv;
    start.envStorage = env;
    for (std::string& a : start.argvStorage) {
        start.argv.push_back(a.data());
    }
    if (!start.argv.empty()) {
        start.argv.push_back(nullptr);
    }
    for (std::string& e : start.envStorage) {
        start.env.push_back(e.data());
    }
    start.env.push_back(nullptr);
    start.uidMap = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
    start.gidMap = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& name : names) {
            dropped = dropped || entry.rfind(name + "=", 0) == 0;
        }
        if (!dropped) {
            env.push_back(entry);
        }
    }
    return env;
}

// Where a start failed, as the child of a namespace start reports it through the pipe.
enum Stage : int { kUserMap = 1, kPrivateMounts, kOwnProc, kOutput, kFork, kExec };

const char* StageText(int stage) {
    switch (stage) {
        case kUserMap:
            return "mapping the user into the namespace";
        case kPrivateMounts:
            return "making the mounts private";
        case kOwnProc:
            return "mounting /proc of the namespace";
        case kOutput:
            return "redirecting the output";
        case kFork:
            return "starting the program in the namespace";
        case kExec:
            return "running the program";
    }
    return "starting";
}

struct Report {
    int stage;
    int error;
};

// The child side of a namespace start, from here on only system calls (the libc wrappers of a
// copy of a process with other threads may wait on locks those threads held).
[[noreturn]] void Quit(int code) {
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

[[noreturn]] void Fail(int reportFd, int stage) {
    const Report report{stage, errno};
    syscall(SYS_write, reportFd, &report, sizeof report);
    Quit(127);
}

bool WriteWhole(const char* path, const std::string& text) {
    const long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = syscall(SYS_write, fd, text.data(), text.size()) == static_cast<long>(text.size());
    syscall(SYS_close, fd);
    return written;
}

// The first process of the new namespaces (pid 1 there): it gives the namespace its own /proc,
// starts the program as pid 2, so that the program is no init process (to which the kernel
// delivers no signal it has no handler for, a crash report's raise included), collects every
// orphan of the namespace and ends with the program's exit code (128 + the signal when the
// program was killed). It ends with the test's thread that started it; killing it ends everything
// in the namespace.
[[noreturn]] void NamespaceInit(const Start& start, bool ownUser, int reportFd) {
    if (ownUser &&
        (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", start.uidMap) ||
         !WriteWhole("/proc/self/gid_map", start.gidMap))) {
        Fail(reportFd, kUserMap);
    }
    if (syscall(SYS_mount, nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        Fail(reportFd, kPrivateMounts);
    }
    if (syscall(SYS_mount, "proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        Fail(reportFd, kOwnProc);
    }
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (start.argv.empty()) {
        Quit(0);  // the probe: the namespace can be made
    }
    if ((start.out >= 0 && syscall(SYS_dup3, start.out, 1, 0) < 0) ||
        (start.err >= 0 && syscall(SYS_dup3, start.err, 2, 0) < 0)) {
        Fail(reportFd, kOutput);
    }
    // Nothing else of the test's descriptors stays open in the namespace (this process never
    // runs a program, so none closes on exec here).
    syscall(SYS_close_range, 3, reportFd - 1, 0);
    syscall(SYS_close_range, reportFd + 1, ~0U, 0);
    const long program = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (program < 0) {
        Fail(reportFd, kFork);
    }
    if (program == 0) {
        const uint64_t none = 0;
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
        syscall(SYS_execve, start.argv[0], start.argv.data(), start.env.data());
        Fail(reportFd, kExec);
    }
    syscall(SYS_close, reportFd);
    for (;;) {
        int status = 0;
        const long ended = syscall(SYS_wait4, -1, &status, 0, nullptr);
        if (ended == program) {
            Quit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        if (ended < 0 && errno != EINTR) {
            Quit(127);
        }
    }
}

// Starts the child in new process-id and mount namespaces (and a user namespace of its own when
// ownUser); its pid, or -1 with why set.
pid_t StartInNamespace(const Start& start, bool ownUser, std::string& why) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    base::ScopedFd readEnd(pipeFds[0]);
    base::ScopedFd writeEnd(pipeFds[1]);
    const long flags = CLONE_NEWPID | CLONE_NEWNS | (ownUser ? CLONE_NEWUSER : 0) | SIGCHLD;
    const long pid = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0) {
        NamespaceInit(start, ownUser, writeEnd.Get());
    }
    if (pid < 0) {
        why = std::string("new namespaces: ") + std::strerror(errno);
        return -1;
    }
    writeEnd.Reset();
    Report report{};
    if (base::ReadFull(readEnd.Get(), &report, sizeof report) == sizeof report) {
        base::RetryOnEintr([&] { return ::waitpid(static_cast<pid_t>(pid), nullptr, 0); });
        why = std::string(StageText(report.stage)) + ": " + std::strerror(report.error);
        return -1;
    }
    return static_cast<pid_t>(pid);
}

struct NamespaceSupport {
    bool available = false;
    bool ownUser = false;
    std::string why;
};

const NamespaceSupport& Support() {
    static const NamespaceSupport support = [] {
        NamespaceSupport result;
        // A test of the skip where no namespace can be made turns them off.
        if (std::getenv("FWTEST_NO_PID_NAMESPACE") != nullptr) {
            result.why = "turned off by FWTEST_NO_PID_NAMESPACE";
            return result;
        }
        Start probe;
        Prepare(probe, {}, {});
        // Root makes the namespaces as it is; anyone else (and root in a container that keeps it
        // from that) through a user namespace.
        for (const bool ownUser : {false, true}) {
            if (!ownUser && geteuid() != 0) {
                continue;
            }
            const pid_t pid = StartInNamespace(probe, ownUser, result.why);
            int status = 0;
            if (pid > 0 && base::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); }) == pid &&
                WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                result.available = true;
                result.ownUser = ownUser;
                result.why.clear();
                break;
            }
        }
        return result;
    }();
    return support;
}

// The environment of a program started alone: its own runtime and temporary folders in a new
// folder under scratch. Empty when they cannot be made.
std::optional<std::vector<std::string>> AloneEnvironment(const std::string& scratch,
                                                         const std::vector<std::string>& dropped) {
    std::string folder = scratch + "/alone-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return std::nullopt;
    }
    const std::string runtime = folder + "/runtime";
    const std::string tmp = folder + "/tmp";
    if (mkdir(runtime.c_str(), 0700) != 0 || mkdir(tmp.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> names = dropped;
    names.push_back("XDG_RUNTIME_DIR");
    names.push_back("TMPDIR");
    std::vector<std::string> env = EnvironmentWithout(names);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("TMPDIR=" + tmp);
    return env;
}

// Starts the program with its output to the descriptors; its pid, or -1 with why set.
pid_t Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out, int err,
             Sight sight, std::string& why) {
    Start start;
    Prepare(start, argv, env);
    start.out = out;
    start.err = err;
    if (sight == Sight::Alone && Support().available) {
        return StartInNamespace(start, Support().ownUser, why);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, start.argv[0], &actions, nullptr, start.argv.data(), start.env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why = std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace

std::string BinDir() {
    return FW_BIN_DIR;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& scratch, Sight sight) {
    ProcessResult result;
    const std::string outPath = scratch + "/child.out";
    const std::string errPath = scratch + "/child.err";
    const std::vector<std::string> dropped = {"FUSEWRIGHT_EMULATOR"};
    const std::optional<std::vector<std::string>> env =
        sight == Sight::Alone ? AloneEnvironment(scratch, dropped) : EnvironmentWithout(dropped);
    if (!env) {
        result.err = "cannot make the folders of a program started alone in " + scratch;
        return result;
    }
    base::ScopedFd out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    base::ScopedFd err(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::string why;
    const pid_t pid = out.Valid() && err.Valid() ? Launch(argv, *env, out.Get(), err.Get(), sight, why) : -1;
    out.Reset();
    err.Reset();
    if (pid < 0) {
        result.err = "cannot start " + argv[0] + ": " + (why.empty() ? "no output files" : why);
        return result;
    }
    int status = 0;
    base::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath).value_or(std::string{});
    result.err = ReadFile(errPath).value_or(std::string{});
    return result;
}

RunningCopies::RunningCopies(const std::vector<std::string>& argv, int count)
    : RunningCopies(argv, count, std::string(), Sight::Shared) {}

RunningCopies::RunningCopies(const std::vector<std::string>& argv, int count, const std::string& scratch,
                             Sight sight) {
    base::ScopedFd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    for (int i = 0; i < count && started_; ++i) {
        const std::optional<std::vector<std::string>> env =
            sight == Sight::Alone ? AloneEnvironment(scratch, {}) : EnvironmentWithout({});
        std::string why;
        const pid_t pid =
            env && nothing.Valid() ? Launch(argv, *env, nothing.Get(), nothing.Get(), sight, why) : -1;
        if (pid < 0) {
            started_ = false;
        } else {
            pids_.push_back(pid);
        }
    }
}

RunningCopies::~RunningCopies() {
    for (int pid : pids_) {
        ::kill(pid, SIGKILL);
        base::RetryOnEintr([&] { return ::waitpid(pid, nullptr, 0); });
    }
}

bool CanStartAlone(std::string* why) {
    if (why != nullptr) {
        *why = Support().why;
    }
    return Support().available;
}

std::string CopiesInSight(const std::string& programName) {
    std::string why;
    if (CanStartAlone(&why)) {
        return std::string();
    }
    const std::vector<uint32_t> ids = platform::ProcessesByName(programName);
    if (ids.empty()) {
        return std::string();
    }
    std::string text = "no process-id namespace of its own can be made here (" + why + "), and " +
                       programName + " runs already:";
    for (const uint32_t id : ids) {
        std::error_code error;
        const std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
        text += " pid " + std::to_string(id) + " (" + (error ? std::string("?") : exe.string()) + ")";
    }
    return text;
}

UniquelyNamedSleeper::UniquelyNamedSleeper() : folder_("named-sleeper") {
    uint16_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        random = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(this) >> 4);
    }
    // Lower case only, as the count compares names without regard to case; at most 15 characters,
    // as the kernel keeps of a command name.
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%04x", random);
    name_ = "fw" + std::to_string(getpid() % 10000000) + "-" + suffix;
    path_ = folder_ / name_;
    std::error_code error;
    std::filesystem::copy_file("/bin/sleep", path_, error);
    EXPECT_FALSE(error) << "cannot copy /bin/sleep to " << path_ << ": " << error.message();
    ::chmod(path_.c_str(), 0755);
}

}  // namespace fwtest
