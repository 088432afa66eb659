// Memory bounds for work run in a death test's child: a file that is refused or read to its bound
// must not grow the process by more than a few megabytes, whatever the file claims.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace fwtest {

// The peak memory of the process so far, in kilobytes.
inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ends the process with 0 when work succeeds and the process's peak memory grew by less than
// megabytes on the way, else with 1. Run in a death test's child, whose peak starts where the
// parent's memory stood.
template <typename Work>
[[noreturn]] void ExitWithinMemory(const Work& work, long megabytes) {
    const long before = PeakKilobytes();
    const bool ok = work();
    _exit(ok && PeakKilobytes() - before < megabytes * 1024 ? 0 : 1);
}

// The bytes the process has read from files and pipes so far (rchar of /proc/self/io, which counts
// every read call, holes of a sparse file included); 0 when the kernel does not tell.
inline uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return 0;
}

// ExitWithinMemory for work that must also read fewer than readMegabytes on the way (checked only
// where the kernel tells what a process read).
template <typename Work>
[[noreturn]] void ExitWithinMemoryAndReads(const Work& work, long megabytes, long readMegabytes) {
    const uint64_t before = BytesRead();
    ExitWithinMemory(
        [&] {
            const bool ok = work();
            const uint64_t after = BytesRead();
            return ok && (after == 0 || after - before < static_cast<uint64_t>(readMegabytes) << 20);
        },
        megabytes);
}

}  // namespace fwtest
