#include "platform/testing/ThreadWaits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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

// Whether a thread of this process has the name given: 1 when one has, 0 when none has, -1 when
// the threads cannot be listed. A thread that ends while it is looked at is gone: its folder is no
// longer there.
int AThreadIsNamed(const char* name) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int found = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char path[sizeof entry->d_name + 8];
        std::snprintf(path, sizeof path, "%s/comm", entry->d_name);
        const base::ScopedFd fd(::openat(dirfd(tasks), path, O_RDONLY | O_CLOEXEC));
        if (!fd.Valid()) {
            if (errno == ENOENT || errno == ESRCH)
                continue;
            found = -1;
            break;
        }
        char comm[32];
        const ssize_t n = ::read(fd.Get(), comm, sizeof comm - 1);
        comm[n > 0 ? n : 0] = '\0';
        comm[std::strcspn(comm, "\n")] = '\0';
        if (std::strcmp(comm, name) == 0) {
            found = 1;
            break;
        }
    }
    closedir(tasks);
    return found;
}

// Seconds from now on the monotonic clock.
time_t EndAfter(unsigned seconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + static_cast<time_t>(seconds);
}

bool Passed(time_t end) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec >= end;
}

void PauseAMillisecond() {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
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
    const time_t end = EndAfter(seconds);
    for (;;) {
        char text[128];
        ReadSyscallOf(tid, text, sizeof text);
        if (std::strncmp(text, futex, std::strlen(futex)) == 0)
            return true;
        if (Passed(end))
            return false;
        PauseAMillisecond();
    }
}

bool WaitUntilNoThreadNamed(const char* name, unsigned seconds) {
    const time_t end = EndAfter(seconds);
    for (;;) {
        const int found = AThreadIsNamed(name);
        if (found <= 0)
            return found == 0;
        if (Passed(end))
            return false;
        PauseAMillisecond();
    }
}

}  // namespace fwtest
