#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/TempDir.h"
#include "platform/base/AsciiCase.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The name of the program file the process runs; the kernel's command name (cut to 15
// characters) when the link cannot be read.
std::string ProgramNameOf(const fs::path& process) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(process / "exe", error);
    if (!error) {
        std::string name = exe.filename().string();
        // A program file replaced while it runs reads as "name (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
            name.resize(name.size() - kDeleted.size());
        }
        return name;
    }
    std::ifstream comm(process / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// False for a process that has ended and only waits for its parent to collect it (a zombie), is
// being removed, or is gone already: it runs no program any more.
bool IsLive(const fs::path& process) {
    std::ifstream stat(process / "stat");
    std::string text;
    std::getline(stat, text);
    // "pid (command) state ...": the command may hold blanks and parentheses of its own.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return false;
    }
    const char state = text[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace

std::vector<uint32_t> ProcessesByName(const std::string& name) {
    std::vector<uint32_t> ids;
    std::error_code error;
    fs::directory_iterator it("/proc", error);
    if (error) {
        return ids;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string id = entry.path().filename().string();
        if (AllDigits(id) && id.size() <= 10 && base::EqualNoCase(ProgramNameOf(entry.path()), name) &&
            IsLive(entry.path())) {
            ids.push_back(static_cast<uint32_t>(std::stoul(id)));
        }
    }
    return ids;
}

int CountProcessesByName(const std::string& name) {
    return static_cast<int>(ProcessesByName(name).size());
}

namespace {

// The user's own folder of lock files, $XDG_RUNTIME_DIR; empty where none is set (a shell through
// su, ssh without a login session, cron).
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' ? runtime : "";
}

// The user's temporary folder, without the trailing '/'.
std::string TempFolder() {
    std::string folder = UserTempDir();
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

std::string NamedMutexFolder() {
    const std::string runtime = RuntimeFolder();
    return runtime.empty() ? TempFolder() : runtime;
}

bool NamedMutex::Acquire(const std::string& name, bool* alreadyHeld) {
    if (alreadyHeld != nullptr) {
        *alreadyHeld = false;
    }
    Release();
    if (name.empty() || name.find('/') != std::string::npos) {
        return false;
    }
    // The temporary folder may be shared with other users (/tmp): the name tells whose the file is,
    // and one that is no regular file of this user's own (another user's, made first to stand in
    // its way) is not used.
    const std::string runtime = RuntimeFolder();
    const bool shared = runtime.empty();
    const std::string path = shared ? TempFolder() + "/" + name + "-" + std::to_string(geteuid()) + ".lock"
                                    : runtime + "/" + name + ".lock";
    base::ScopedFd fd(
        open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd.Valid()) {
        return false;
    }
    struct stat st {};
    if (shared && (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        return false;
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (alreadyHeld != nullptr) {
            *alreadyHeld = errno == EWOULDBLOCK;
        }
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

}  // namespace platform
