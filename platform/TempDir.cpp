// The process's private temporary folder. It is made on first use with mkdtemp (mode 0700) under
// $TMPDIR (when that is an absolute path to a folder) or /tmp, and removed with everything in it
// at exit by the process that made it (a forked child exiting leaves it alone). Removal never
// follows a symbolic link: a link inside is removed, not what it points to.
//
// A process that is killed leaves its folder behind, for a later program to remove. Whether the
// owner still lives is told by a lock, not by the process id in the folder's name, which names
// another process or none when seen from another process-id namespace sharing the folder (every
// program started in a namespace of its own is pid 1 there). The owner holds the lock on the mark
// file inside its folder for as long as the folder is its own. The mark is locked before it gets
// its name, so a folder with a mark whose lock a sweep gets is abandoned. A folder without a mark
// is one made a moment ago (its mark is still to come) or one of an earlier build; it goes only
// when it has not changed for a long while and the id in its name is gone. (The lock is not on
// the folder itself: file updates inside it lock the folder, and would wait on their own owner.)
#include "platform/TempDir.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/OwnerLock.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/base/ScopedFd.h"

namespace platform {
namespace {

constexpr char kFolderPrefix[] = "fusewright-";
constexpr size_t kFolderSuffixLength = 6;  // what mkdtemp puts in place of XXXXXX

struct State {
    std::mutex mutex;
    std::string folder;  // with a trailing '/'; empty when there is none
    bool own = false;    // made by this process: a forked child inherits the folder, not this
    int mark = -1;       // the mark file, open and locked while the folder is the owner's
    bool removalRegistered = false;
};

// Never destroyed, so that it outlives every other static object and the exit handler.
State& TheState() {
    static base::NeverDestroyed<State> state;
    return state.Get();
}

// Held across a fork, so that the child finds the state whole and its lock free.
void HoldStateForFork() {
    TheState().mutex.lock();
}

void ReleaseStateAfterFork() {
    TheState().mutex.unlock();
}

// A forked child's folder is its parent's, whatever the two processes' ids (the child of a pid 1
// that made a namespace of its own is pid 1 too): the child makes its own on its first use, and
// leaves the parent's where it is at exit.
void DisownInChild() {
    TheState().own = false;
    TheState().mutex.unlock();
}

// Registered while the program loads, before any thread of it can fork. Registered at the first
// use of the folder instead, inside that use's one-time initialization, they could be split from
// its end by another thread's fork: the child would then wait at its own first use for an
// initialization that no thread of its own finishes.
[[maybe_unused]] const bool g_keptAcrossForks = [] {
    TheState();
    return pthread_atfork(HoldStateForFork, ReleaseStateAfterFork, DisownInChild) == 0;
}();

std::string TempBase() {
    const char* tmp = getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') {
        struct stat st {};
        if (stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string base = tmp;
            while (base.size() > 1 && base.back() == '/')
                base.pop_back();
            return base;
        }
    }
    return "/tmp";
}

// Removes everything in the open folder but the owner's mark, which keeps the folder its owner's
// (or the sweeper's) meanwhile.
void RemoveAllButMark(int folderFd) {
    for (const std::string& name : FolderEntryNames(folderFd)) {
        if (name != kPrivateFolderMark)
            RemoveFolderEntry(folderFd, name);
    }
}

// The owner's process id of a private folder's name, or 0 when the name is not of the pattern.
pid_t OwnerOfFolderName(std::string_view name) {
    constexpr std::string_view prefix = kFolderPrefix;
    if (!name.starts_with(prefix))
        return 0;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10 ||
        name.size() - dash - 1 != kFolderSuffixLength)
        return 0;
    uint64_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + static_cast<uint64_t>(c - '0');
    }
    for (const char c : name.substr(dash + 1)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return 0;
    }
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

void CloseMark(State& state) {
    if (state.mark >= 0)
        ::close(state.mark);
    state.mark = -1;
}

// Drops the folder, removing it when this process made it, and its mark: a forked child closing
// its copy of the mark leaves the parent's lock held. The owner holds the lock until all but the
// mark is gone, and closes the mark before the mark and the folder go: a file system that keeps a
// removed open file under a hidden name (FUSE) would otherwise keep the folder. A sweep that takes
// the lock in between removes a folder that is going anyway.
void ForgetFolder(State& state) {
    if (!state.folder.empty() && state.own) {
        // Without the trailing '/', which would have a link put in the folder's place followed.
        const std::string path = state.folder.substr(0, state.folder.size() - 1);
        base::ScopedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Valid())
            RemoveAllButMark(fd.Get());
        fd.Reset();
        CloseMark(state);
        RemoveFolderTree(path);  // such a link goes, what it names stays
    }
    state.folder.clear();
    CloseMark(state);
}

void RemoveAtExit() {
    State& state = TheState();
    // A thread still busy with the folder at exit keeps it; better than a hang.
    std::unique_lock<std::mutex> lock(state.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    ForgetFolder(state);
}

// Puts the owner's mark into a new folder: made and locked under another name, then renamed, so
// that no sweep ever sees the mark unlocked while its owner lives. The open, locked mark; -1 when
// the file system gives no lock (the folder then stays unmarked).
int MarkFolder(const std::string& folder) {
    const std::string made = folder + "/" + kPrivateFolderMark + "-new";
    base::ScopedFd mark(::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mark.Valid())
        return -1;
    if (!HoldOwnerLock(mark.Get()) ||
        rename(made.c_str(), (folder + "/" + kPrivateFolderMark).c_str()) != 0) {
        unlink(made.c_str());
        return -1;
    }
    return mark.Release();
}

std::string RandomSuffix(size_t length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<unsigned char> bytes(length);
    if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
        static std::atomic<uint64_t> counter{0};
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t v =
            (static_cast<uint64_t>(ts.tv_nsec) << 16) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(v >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

}  // namespace

const std::string& PrivateTempDir() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.folder.empty() || !state.own) {
        // A forked child makes its own folder rather than sharing its parent's.
        ForgetFolder(state);
        std::string templ = TempBase() + "/" + kFolderPrefix + std::to_string(getpid()) + "-" +
                            std::string(kFolderSuffixLength, 'X');
        if (mkdtemp(templ.data()) != nullptr) {
            state.folder = templ + "/";
            state.own = true;
            state.mark = MarkFolder(templ);
            if (!state.removalRegistered)
                state.removalRegistered = atexit(RemoveAtExit) == 0;
        }
    }
    return state.folder;
}

std::string UserTempDir() {
    const std::string base = TempBase();
    return base.back() == '/' ? base : base + "/";
}

std::string TempPath(const std::string& name) {
    const std::string& folder = PrivateTempDir();
    return folder.empty() ? std::string() : folder + name;
}

int CreateTempFile(const std::string& prefix, std::string& path) {
    path.clear();
    const std::string folder = PrivateTempDir();
    if (folder.empty())
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + prefix + RandomSuffix(6);
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

namespace {

void SetError(int* out, int error) {
    if (out != nullptr) {
        *out = error;
    }
}

// Fills the new file open at descriptor: its path, or empty with the file removed when it cannot be
// written whole. error receives the failed call's error (0 on success).
std::string FillNewFile(int descriptor, const std::string& path, const void* data, size_t size, int* error) {
    base::ScopedFd fd(descriptor);
    if (!fd.Valid()) {
        SetError(error, errno != 0 ? errno : EIO);
        return std::string();
    }
    if (!base::WriteFull(fd.Get(), data, size) || !fd.Close()) {
        const int failed = errno != 0 ? errno : EIO;
        ::unlink(path.c_str());
        SetError(error, failed);
        return std::string();
    }
    SetError(error, 0);
    return path;
}

// The files WriteNamedTempFile made, by path, with the identity each had when it was made: only such
// a file, still the same one, may be replaced by a later named file.
struct NamedFiles {
    std::mutex mutex;
    std::map<std::string, std::pair<dev_t, ino_t>> made;
};

NamedFiles& TheNamedFiles() {
    static base::NeverDestroyed<NamedFiles> files;
    return files.Get();
}

void RememberNamedFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        NamedFiles& files = TheNamedFiles();
        std::lock_guard<std::mutex> lock(files.mutex);
        files.made[path] = {st.st_dev, st.st_ino};
    }
}

// Whether the regular file at path is the one an earlier named file left there.
bool IsOwnNamedFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    NamedFiles& files = TheNamedFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    const auto found = files.made.find(path);
    return found != files.made.end() && found->second == std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

std::string WriteTempFile(const std::string& prefix, const void* data, size_t size, int* error) {
    std::string path;
    errno = 0;
    const int fd = CreateTempFile(prefix, path);
    return FillNewFile(fd, path, data, size, error);
}

std::string WriteNamedTempFile(const std::string& name, const void* data, size_t size,
                               NamedFileReplace replace, int* error) {
    // A name of one component that is no hidden name (the folder's own mark is one) and that no
    // separator of a stored path ('/' or '\') could turn into a way out.
    if (name.empty() || name.size() > NAME_MAX || name[0] == '.' ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        SetError(error, EINVAL);
        return std::string();
    }
    errno = 0;
    const std::string folder = PrivateTempDir();
    if (folder.empty()) {
        SetError(error, errno != 0 ? errno : EIO);
        return std::string();
    }
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && replace == NamedFileReplace::OwnNamedFile && IsOwnNamedFile(path)) {
        // Written whole beside it first, so that a failure leaves the earlier file as it was.
        std::string beside;
        errno = 0;
        const int besideFd = CreateTempFile("named-", beside);
        if (FillNewFile(besideFd, beside, data, size, error).empty()) {
            return std::string();
        }
        if (::rename(beside.c_str(), path.c_str()) != 0) {
            SetError(error, errno);
            ::unlink(beside.c_str());
            return std::string();
        }
        RememberNamedFile(path);
        return path;
    }
    const std::string made = FillNewFile(fd, path, data, size, error);
    if (!made.empty()) {
        RememberNamedFile(made);
    }
    return made;
}

std::string TempFilesFolder() {
    const std::string& folder = PrivateTempDir();
    return folder.empty() ? UserTempDir() : folder;
}

std::string TempFolderCannotTake(const std::string& what, int error) {
    return "The temporary folder " + TempFilesFolder() + " cannot take " + what + " (" +
           std::strerror(error) + ").";
}

bool InPrivateTempDir(const std::string& path) {
    const std::string& folder = PrivateTempDir();
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path.find('/', folder.size()) == std::string::npos;
}

void RemovePrivateTempDir() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    ForgetFolder(state);
}

int SweepStalePrivateTempDirs() {
    const std::string base = TempBase();
    base::ScopedFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd.Valid())
        return 0;
    std::string own;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.own)
            own = state.folder;
    }
    int removed = 0;
    for (const std::string& name : FolderEntryNames(baseFd.Get())) {
        const pid_t owner = OwnerOfFolderName(name);
        if (owner == 0 || own == base + "/" + name + "/")
            continue;
        // Only a real folder of this user, private as every one made here is: a link is not
        // followed, another user's folder and a folder of the user's own that merely has such a
        // name (open to others) are not touched.
        base::ScopedFd fd(
            openat(baseFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid() ||
            (st.st_mode & 07777) != 0700)
            continue;
        // Held while the folder is emptied, so that a second sweep leaves it to this one.
        base::ScopedFd markLock;
        const Ownership mark = ProbeOwnership(fd.Get(), kPrivateFolderMark, 0, markLock);
        if (mark == Ownership::InUse)
            continue;
        if (mark == Ownership::Missing && (st.st_mtime > time(nullptr) - kOwnerLockGraceSeconds ||
                                           !ProcessIsGone(static_cast<uint32_t>(owner))))
            continue;
        // As the owner does, the mark and the folder go after the lock: an open mark would keep the
        // folder on a file system that hides removed open files.
        RemoveAllButMark(fd.Get());
        markLock.Reset();
        fd.Reset();
        if (RemoveFolderTree(baseFd.Get(), name))
            ++removed;
    }
    return removed;
}

}  // namespace platform
