/*
 * Gives the kernel's process and thread ids unless a nonzero pinned value replaces them, and tests
 * whether a process id is unused.
 */
#include "platform/Process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<uint32_t> g_processId{0};
std::atomic<uint32_t> g_threadId{0};

}  // namespace

uint32_t CurrentProcessId() {
    uint32_t pinned = g_processId.load(std::memory_order_relaxed);
    return pinned ? pinned : static_cast<uint32_t>(getpid());
}

uint32_t CurrentThreadId() {
    uint32_t pinned = g_threadId.load(std::memory_order_relaxed);
    return pinned ? pinned : static_cast<uint32_t>(syscall(SYS_gettid));
}

bool ProcessIsGone(uint32_t pid) {
    // Signal 0 only checks for existence. Zero, or a value that turns negative as pid_t, would
    // address process groups, so both give false.
    return pid > 0 && pid <= 0x7FFFFFFF && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void OverrideProcessIdForTesting(uint32_t pid) {
    g_processId.store(pid);
}

void OverrideThreadIdForTesting(uint32_t tid) {
    g_threadId.store(tid);
}

}  // namespace platform
