#include "platform/testing/ThreadWaits.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/base/ScopedFd.h"

namespace fwtest {
namespace {

// The first characters of the thread's system-call file: the number of the call it is blocked in
// and its arguments, or "running". Empty when the file cannot be read.
void ReadSyscallOf(pid_t tid, char* text, size_t size) {
    text[0] = '\0';
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    const base::ScopedFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return;
    const ssize_t n = ::read(fd.Get(), text, size - 1);
    text[n > 0 ? n : 0] = '\0';
}

}  // namespace

bool SeesWhereThreadsWait() {
    char text[128];
    ReadSyscallOf(gettid(), text, sizeof text);
    return text[0] != '\0';
}

bool WaitUntilThreadWaits(pid_t tid, unsigned seconds) {
    return WaitUntilThreadWaitsIn(tid, SYS_futex, seconds);
}

bool WaitUntilThreadWaitsIn(pid_t tid, long call, unsigned seconds) {
    char futex[16];
    std::snprintf(futex, sizeof futex, "%ld ", call);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t end = now.tv_sec + static_cast<time_t>(seconds);
    for (;;) {
        char text[128];
        ReadSyscallOf(tid, text, sizeof text);
        if (std::strncmp(text, futex, std::strlen(futex)) == 0)
            return true;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec >= end)
            return false;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace fwtest
