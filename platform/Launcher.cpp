/*
 * Keeps one process-wide launcher pointer and serves a refusing fallback while it is null, so
 * callers always get an object. Installing swaps the pointer and returns what was served before.
 * The program check is separate and looks at the file alone: permission, type, then leading bytes.
 */
#include "platform/Launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// Without a desktop there is nobody to show a document to: the request is reported and refused.
class ConsoleLauncher final : public Launcher {
public:
    bool OpenDocument(const std::string& path) override {
        std::fprintf(stderr, "[launcher] no desktop to open %s\n", path.c_str());
        return false;
    }
    bool StartProgram(const std::vector<std::string>& argv, const std::string& /*workingFolder*/,
                      std::string* error = nullptr) override {
        const std::string program = argv.empty() ? std::string() : argv[0];
        std::fprintf(stderr, "[launcher] no desktop to start %s\n", program.c_str());
        if (error != nullptr) {
            *error = program + ": no desktop to start it on";
        }
        return false;
    }
};

ConsoleLauncher& Fallback() {
    static base::NeverDestroyed<ConsoleLauncher> launcher;
    return launcher.Get();
}

// Null stands for the fallback. An installed object must outlive every reference handed out.
std::atomic<Launcher*> g_launcher{nullptr};

}  // namespace

bool IsProgramFile(const std::string& path) {
    // AT_EACCESS tests the effective ids, which count when a program is started, not the real
    // ones.
    if (path.empty() || ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
        return false;
    }
    // Not blocking: a fifo or a device of that name is no program and is not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    char start[4] = {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A three-byte file "#!a" gives 3, enough for the script test but not for ELF; -1 fails both.
    const ssize_t got = regular ? ::pread(fd, start, sizeof start, 0) : -1;
    ::close(fd);
    // The literal is split because the hex escape would otherwise take the E as a digit.
    return (got == 4 && std::memcmp(start,
                                    "\x7f"
                                    "ELF",
                                    4) == 0) ||
           (got >= 2 && std::memcmp(start, "#!", 2) == 0);
}

Launcher& GetLauncher() {
    Launcher* l = g_launcher.load();
    return l ? *l : Fallback();
}

Launcher* SetLauncher(Launcher* launcher) {
    Launcher* previous = g_launcher.exchange(launcher);
    return previous ? previous : &Fallback();
}

}  // namespace platform
