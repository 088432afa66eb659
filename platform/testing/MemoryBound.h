// Memory bounds for work run in a death test's child: a file that is refused or read to its bound
// must not grow the process by more than a few megabytes, whatever the file claims. Read bounds
// beside them, and whether the holes of a sparse file can go unread where the test's files lie.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "platform/testing/ScopedEnv.h"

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

// Whether this build carries AddressSanitizer, whose shadow memory takes terabytes of address space
// from a program's start on.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Bounds the address space of the process (RLIMIT_AS) to what it holds now and megabytes more, so
// that an allocation past that fails instead of taking the machine's memory: for a test's forked
// child (see Deadline.h), where the bound ends with the child. What the process holds already, a
// sanitizer's shadow with it, stays outside the bound. False where it cannot be set.
inline bool BoundAddressSpaceGrowth(long megabytes) {
    std::ifstream status("/proc/self/status");
    std::string name;
    uint64_t kilobytes = 0;
    while (status >> name && name != "VmSize:") {
        status.ignore(1 << 16, '\n');
    }
    if (!(status >> kilobytes)) {
        return false;
    }
    const rlim_t bound = (kilobytes << 10) + (static_cast<rlim_t>(megabytes) << 20);
    const rlimit limit{bound, bound};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A program that a test starts bounded to megabytes of memory, for as long as the object lives.
// Built with AddressSanitizer, whose shadow no address-space limit leaves room for, the program is
// bounded by the sanitizer's own limits on one allocation and on its resident memory (through
// ASAN_OPTIONS, which the object sets for the programs started meanwhile): past them it ends with
// the sanitizer's report. Otherwise its address space is (RLIMIT_AS, set by prlimit).
class ProgramMemoryBound {
public:
    explicit ProgramMemoryBound(long megabytes) : megabytes_(megabytes) {
        if (kAddressSanitizer) {
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string bound = std::to_string(megabytes);
            env_.emplace("ASAN_OPTIONS", ((options ? std::string(options) + ":" : std::string()) +
                                          "max_allocation_size_mb=" + bound + ":hard_rss_limit_mb=" + bound)
                                             .c_str());
        }
    }
    // The argument vector that starts argv within the bound (the program by its path or name).
    std::vector<std::string> Argv(const std::vector<std::string>& argv) const {
        if (kAddressSanitizer) {
            return argv;
        }
        std::vector<std::string> bounded = {"prlimit", "--as=" + std::to_string(megabytes_ << 20), "--"};
        bounded.insert(bounded.end(), argv.begin(), argv.end());
        return bounded;
    }

private:
    long megabytes_;
    std::optional<ScopedEnv> env_;
};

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
