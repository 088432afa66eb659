#include "outside/crashrpt/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace crashrpt {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kTextSize = 4096;
constexpr int kMaxFrames = 64;

struct State {
    bool installed = false;
    char folder[kTextSize] = {};
    char reportPrefix[kTextSize] = {};  // <folder>/<program>_crash_
    char subject[kTextSize] = {};
    struct sigaction previous[kSignalCount] = {};
    stack_t altStack{};
    void* altStackMemory = nullptr;
};

State g_state;
std::mutex g_installLock;
volatile sig_atomic_t g_inHandler = 0;

bool Copy(char* out, const std::string& text) {
    if (text.size() >= kTextSize)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Writers that are safe in a signal handler: no allocation, no locale, no stdio.
void Put(int fd, const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// The decimal or hexadecimal digits of value into buffer (at least 24 bytes).
const char* Number(char* buffer, uint64_t value, unsigned radix) {
    char* end = buffer + 23;
    *end = '\0';
    char* p = end;
    do {
        *--p = "0123456789abcdef"[value % radix];
        value /= radix;
    } while (value != 0);
    return p;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGSYS:
            return "SIGSYS";
        default:
            return "signal";
    }
}

void WriteReport(int signal, const siginfo_t* info) {
    mkdir(g_state.folder, 0755);
    char path[kTextSize + 32];
    // The process id keeps a buffer of its own: the other numbers of the report reuse `digits`.
    char pidDigits[24];
    char digits[24];
    const char* pid = Number(pidDigits, static_cast<uint64_t>(getpid()), 10);
    const size_t prefix = std::strlen(g_state.reportPrefix);
    const size_t pidLength = std::strlen(pid);
    if (prefix + pidLength + 5 >= sizeof path)
        return;
    std::memcpy(path, g_state.reportPrefix, prefix);
    std::memcpy(path + prefix, pid, pidLength);
    std::memcpy(path + prefix + pidLength, ".txt", 5);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    Put(fd, "Subject: ");
    Put(fd, g_state.subject);
    Put(fd, "\nSignal: ");
    Put(fd, Number(digits, static_cast<uint64_t>(signal), 10));
    Put(fd, " (");
    Put(fd, SignalName(signal));
    Put(fd, ")\nProcess: ");
    Put(fd, pid);
    // Only a fault the kernel raised has an address; a signal another process (or the program
    // itself) sent carries the sender's ids in the same place, which read as an address would mislead.
    if (info != nullptr && info->si_code > 0 &&
        (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)) {
        Put(fd, "\nAddress: 0x");
        Put(fd, Number(digits, reinterpret_cast<uintptr_t>(info->si_addr), 16));
    } else if (info != nullptr && info->si_code <= 0) {
        Put(fd, "\nSent by: process ");
        Put(fd, Number(digits, static_cast<uint64_t>(info->si_pid), 10));
        Put(fd, " of user ");
        Put(fd, Number(digits, static_cast<uint64_t>(info->si_uid), 10));
    }
    Put(fd, "\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    Put(fd, "\n");
    close(fd);
}

size_t IndexOf(int signal) {
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal)
            return i;
    }
    return kSignalCount;
}

void Handler(int signal, siginfo_t* info, void* /*context*/) {
    const size_t index = IndexOf(signal);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    if (g_inHandler == 0 && index < kSignalCount) {
        g_inHandler = 1;
        WriteReport(signal, info);
        // The previous handling ends the process: a fault returns to the faulting instruction and
        // comes back to it; a signal that was sent is sent again.
        sigaction(signal, &g_state.previous[index], nullptr);
    } else {
        sigaction(signal, &fallback, nullptr);  // a fault while reporting
    }
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

}  // namespace

bool CrashHandler::Install(const std::string& reportFolder, const std::string& programName, const std::string& subject) {
    std::lock_guard<std::mutex> lock(g_installLock);
    if (g_state.installed)
        return false;
    if (!Copy(g_state.folder, reportFolder) || !Copy(g_state.reportPrefix, reportFolder + "/" + programName + "_crash_") ||
        !Copy(g_state.subject, subject)) {
        return false;
    }
    // The first backtrace loads what unwinding needs, which a signal handler must not do.
    void* frames[1];
    backtrace(frames, 1);

    const size_t stackSize = 64 * 1024;
    g_state.altStackMemory = std::malloc(stackSize);
    if (g_state.altStackMemory != nullptr) {
        stack_t stack{};
        stack.ss_sp = g_state.altStackMemory;
        stack.ss_size = stackSize;
        if (sigaltstack(&stack, &g_state.altStack) != 0) {
            std::free(g_state.altStackMemory);
            g_state.altStackMemory = nullptr;
        }
    }
    struct sigaction action {};
    action.sa_sigaction = Handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &action, &g_state.previous[i]);
    }
    g_state.installed = true;
    return true;
}

void CrashHandler::Uninstall() {
    std::lock_guard<std::mutex> lock(g_installLock);
    if (!g_state.installed)
        return;
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    if (g_state.altStackMemory != nullptr) {
        sigaltstack(&g_state.altStack, nullptr);
        std::free(g_state.altStackMemory);
        g_state.altStackMemory = nullptr;
    }
    g_state.installed = false;
}

bool CrashHandler::Installed() {
    std::lock_guard<std::mutex> lock(g_installLock);
    return g_state.installed;
}

}  // namespace crashrpt
