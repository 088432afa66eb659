// Memory bounds for work run in a death test's child: a file that is refused or read to its bound
// must not grow the process by more than a few megabytes, whatever the file claims. Read bounds
// beside them, and whether the holes of a sparse file can go unread where the test's files lie.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/TempDir.h"

namespace fwtest {

// The peak memory of the process so far, in kilobytes.
inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ends the process with 0 when work succeeds and the process's peak memory grew by less than
// megabytes on the way, else with 1. Run in a death test's child, whose peak starts where the
// parent's memory stood. The private folder the work made in the child goes first: _exit runs no
// exit handlers, and the folder would stay until a later program swept it.
template <typename Work>
[[noreturn]] void ExitWithinMemory(const Work& work, long megabytes) {
    const long before = PeakKilobytes();
    const bool ok = work();
    const bool within = PeakKilobytes() - before < megabytes * 1024;
    platform::RemovePrivateTempDir();
    _exit(ok && within ? 0 : 1);
}

// One count of /proc/self/io ("rchar:", "wchar:"); 0 when the kernel does not tell.
inline uint64_t ProcessIoCount(const std::string& count) {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == count) {
            return value;
        }
    }
    return 0;
}

// The bytes the process has read from files and pipes so far (rchar, which counts every read
// call, holes of a sparse file included); 0 when the kernel does not tell.
inline uint64_t BytesRead() {
    return ProcessIoCount("rchar:");
}

// The bytes the process has handed to write calls so far (wchar); 0 when the kernel does not tell.
inline uint64_t BytesWritten() {
    return ProcessIoCount("wchar:");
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

// Empty when the file system tells where the holes of the sparse file at path lie (a seek to its
// first hole stops before its end), else why not, for a test to skip with. One that does not (FUSE
// whose file system program answers no seeks of its own, as bindfs) gives every byte as data: a
// reader must then read each zero the file does not store, and no bound on its reads can hold. A
// file that cannot be opened gives empty too, so that the test's own use of it fails.
inline std::string WhyHolesAreHidden(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const bool opened = fd >= 0 && fstat(fd, &st) == 0;
    const off_t hole = opened ? lseek(fd, 0, SEEK_HOLE) : -1;
    if (fd >= 0) {
        close(fd);
    }
    if (!opened || (hole >= 0 && hole < st.st_size)) {
        return "";
    }
    return "the file system of " + path +
           " shows no hole of a sparse file (a seek to a hole goes to its end), so a reader reads "
           "every zero it does not store";
}

}  // namespace fwtest
