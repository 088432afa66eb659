// Memory bounds for work run in a death test's child: a file that is refused or read to its bound
// must not grow the process by more than a few megabytes, whatever the file claims.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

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

}  // namespace fwtest
