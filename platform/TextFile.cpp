#include "platform/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"

namespace platform {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsInDotName(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return false;
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name(path.data() + start, end + 1 - start);
    return name == "." || name == "..";
}

namespace {

// The whole file into a string or a byte vector, straight into one buffer of the file's size.
template <typename Buffer>
ReadStatus ReadWhole(const std::string& path, Buffer& buffer) {
    buffer.clear();
    if (path.empty())
        return ReadStatus::Missing;
    struct stat st {};
    base::ScopedFd fd = base::OpenRegularFile(path.c_str(), O_RDONLY, &st);
    if (!fd.Valid())
        return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
    // The size is only a hint: a file that grows meanwhile is read to its end all the same.
    const size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    buffer.resize(size);
    size_t done = base::ReadFull(fd.Get(), buffer.data(), size);
    if (done < size && errno != 0) {
        buffer.clear();
        return ReadStatus::Failed;
    }
    if (done == size) {
        typename Buffer::value_type chunk[16384];
        for (;;) {
            const size_t n = base::ReadFull(fd.Get(), chunk, sizeof chunk);
            if (n < sizeof chunk && errno != 0) {
                buffer.clear();
                return ReadStatus::Failed;
            }
            buffer.insert(buffer.end(), chunk, chunk + n);
            done += n;
            if (n < sizeof chunk)
                break;
        }
    }
    buffer.resize(done);
    return ReadStatus::Ok;
}

}  // namespace

ReadStatus ReadTextFile(const std::string& path, std::string& text) {
    return ReadWhole(path, text);
}

ReadStatus ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return ReadWhole(path, bytes);
}

bool MakeFolders(const std::string& folder, mode_t mode, uid_t owner, gid_t group) {
    if (folder.empty())
        return false;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent, mode, owner, group))
        return false;
    if (mkdir(folder.c_str(), mode) != 0) {
        // Another process may have made it meanwhile.
        return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) {
        if (lchown(folder.c_str(), owner, group) != 0) {
            // The folder is usable; only its owner is not the intended one.
        }
    }
    return true;
}

FileUpdateLock::FileUpdateLock(const std::string& filePath)
    : fd_(::open(FolderOf(filePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_.Valid())
        return;
    if (base::RetryOnEintr([this] { return flock(fd_.Get(), LOCK_EX); }) != 0)
        fd_.Reset();
}

std::vector<std::string> FolderEntryNames(int folderFd) {
    std::vector<std::string> names;
    ReadFolderEntryNames(folderFd, names);
    return names;
}

bool ReadFolderEntryNames(int folderFd, std::vector<std::string>& names) {
    names.clear();
    base::ScopedFd listFd(dup(folderFd));
    if (!listFd.Valid())
        return false;
    DIR* dir = fdopendir(listFd.Get());
    if (dir == nullptr)
        return false;
    listFd.Release();  // the folder stream owns it now
    rewinddir(dir);    // the copy shares its position with the caller's descriptor
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            error = errno;  // 0 at the listing's end
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    errno = error;
    return error == 0;
}

base::ScopedFd OpenFolderBelow(int folderFd, const std::string& inside, bool make, mode_t mode,
                               std::string* failedAt) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    base::ScopedFd folder(fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    size_t to = 0;
    for (size_t from = 0; folder.Valid() && from < inside.size(); from = to + 1) {
        to = std::min(inside.find('/', from), inside.size());
        const std::string name = inside.substr(from, to - from);
        if (name.empty())
            continue;
        int next = -1;
        if (name == "." || name == "..") {
            errno = EINVAL;
        } else {
            if (!make || mkdirat(folder.Get(), name.c_str(), mode) == 0 || errno == EEXIST)
                next = openat(folder.Get(), name.c_str(), kFlags);
        }
        int error = errno;
        // The system refuses a link as ENOTDIR or as ELOOP: it is named a link either way.
        struct stat st {};
        if (next < 0 && (error == ENOTDIR || error == ELOOP) &&
            fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        folder.Reset(next);
        errno = error;
    }
    if (!folder.Valid() && failedAt)
        *failedAt = inside.substr(0, to);
    return folder;
}

namespace {

std::atomic<FolderLookedHook> g_lookedHook{nullptr};

// The name in /proc of the open descriptor fd: what it names is the open file itself, not what its
// path leads to now.
std::string ProcFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A folder of a removal, opened by its name without following a link, so that its mode is changed
// only through what was opened, never through a link that took the name's place after the look.
// One the remover may read (its owner, or root) is opened for its listing and changed with fchmod.
// One it may not read is opened as a place only (O_PATH): fchmod refuses such a descriptor, so its
// mode is changed through its name in /proc, and its listing is opened there too. Without /proc
// that folder stays closed.
class RemovedFolder {
public:
    // Without openUp the folder is only opened for its listing, and its mode stays as it is.
    RemovedFolder(int parentFd, const char* name, bool openUp) {
        listing_.Reset(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!openUp)
            return;
        if (!listing_.Valid() && errno == EACCES)
            place_.Reset(openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fstat(place_.Valid() ? place_.Get() : listing_.Get(), &st) != 0)
            return;
        mode_ = st.st_mode & 07777;
        // Opened up first: a folder without the owner's rights can be neither listed nor emptied.
        openedUp_ = (mode_ & 0700) != 0700 && ChangeMode(mode_ | 0700) == 0;
        if (place_.Valid())
            listing_.Reset(::open(ProcFdPath(place_.Get()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    // The descriptor to list and empty the folder through; invalid when it could not be opened.
    int Listing() const { return listing_.Get(); }
    // Gives a folder that stays the bits it had.
    void PutModeBack() {
        if (openedUp_)
            ChangeMode(mode_);
    }

private:
    int ChangeMode(mode_t mode) const {
        return place_.Valid() ? chmod(ProcFdPath(place_.Get()).c_str(), mode) : fchmod(listing_.Get(), mode);
    }

    base::ScopedFd place_;
    base::ScopedFd listing_;
    mode_t mode_ = 0;
    bool openedUp_ = false;
};

// What a removal keeps, and whether a folder without its owner's rights is given them first.
struct RemovalRule {
    std::function<bool(const std::string& name)> keepEntry;   // any entry, a folder with its content
    std::function<bool(const std::string& name)> keepFolder;  // a sub-folder with its content
    bool openUp = true;
};

bool RemoveContents(int folderFd, const RemovalRule& rule);

// Removes the entry name of the open folder folderFd, looked at and found to be a folder, with what
// it holds. True when nothing of that name is left.
bool RemoveLookedFolder(int folderFd, const std::string& name, const RemovalRule& rule) {
    if (const FolderLookedHook hook = g_lookedHook.load())
        hook(folderFd, name.c_str());
    RemovedFolder folder(folderFd, name.c_str(), rule.openUp);
    if (folder.Listing() >= 0)
        RemoveContents(folder.Listing(), rule);
    if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    folder.PutModeBack();
    // No folder any more: a link or a file took its name since the look, and goes as such.
    return error == ENOTDIR && (unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT);
}

// The same for an entry of any kind. True when it is gone or is one the rule keeps.
bool RemoveEntry(int folderFd, const std::string& name, const RemovalRule& rule) {
    if (rule.keepEntry && rule.keepEntry(name))
        return true;
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (rule.keepFolder && rule.keepFolder(name))
        return true;
    return RemoveLookedFolder(folderFd, name, rule);
}

// True when every entry the rule does not keep is gone.
bool RemoveContents(int folderFd, const RemovalRule& rule) {
    // The names are read once: a file system that renames a removed open file to a hidden name
    // would otherwise hand out each new name again.
    bool gone = true;
    for (const auto& name : FolderEntryNames(folderFd))
        gone = RemoveEntry(folderFd, name, rule) && gone;
    return gone;
}

// Whether name is one entry of the folder it is looked up in. "." and ".." name the folder itself
// and the one above it, and a name holding a separator is looked up through every name before it,
// links too: a removal given such a name would empty another folder than one of its entries.
bool IsEntryName(const std::string& name) {
    if (name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

}  // namespace

void RemoveFolderEntry(int folderFd, const std::string& name,
                       const std::function<bool(const std::string& name)>& keepFolder) {
    if (IsEntryName(name))
        RemoveEntry(folderFd, name, {.keepEntry = {}, .keepFolder = keepFolder, .openUp = true});
}

void RemoveFolderContents(int folderFd, const std::function<bool(const std::string& name)>& keepFolder) {
    RemoveContents(folderFd, {.keepEntry = {}, .keepFolder = keepFolder, .openUp = true});
}

bool RemoveFolderContentsKeeping(int folderFd, const std::function<bool(const std::string& name)>& keep) {
    return RemoveContents(folderFd, {.keepEntry = keep, .keepFolder = {}, .openUp = false});
}

bool RemoveFolderKeeping(int parentFd, const std::string& name,
                         const std::function<bool(const std::string& name)>& keep) {
    struct stat st {};
    if (!IsEntryName(name) || fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
        return false;
    return RemoveLookedFolder(parentFd, name, {.keepEntry = keep, .keepFolder = {}, .openUp = false});
}

bool RemoveFolderTree(int parentFd, const std::string& name) {
    // The first pass is enough but where a file was open: its hidden name goes once the file
    // system has had the close, which may come a moment after it. A file still open elsewhere
    // keeps the folder, so the passes are bounded. The pauses are the file system's, not the
    // program's own waits, so they do not go through the injectable sleeper.
    constexpr int kPasses = 10;
    if (!IsEntryName(name))
        return false;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1 << (pass - 1)));
        RemoveFolderEntry(parentFd, name);
        struct stat st {};
        if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return true;
    }
    return false;
}

bool RemoveFolderTree(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string name = NameOf(folder);
    if (name.empty() || EndsInDotName(folder))
        return false;
    base::ScopedFd parent(::open(FolderOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid())
        return errno == ENOENT;
    return RemoveFolderTree(parent.Get(), name);
}

void SetFolderLookedHook(FolderLookedHook hook) {
    g_lookedHook.store(hook);
}

}  // namespace platform
