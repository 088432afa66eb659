#include "platform/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/base/FullIo.h"

namespace platform {
namespace {

// Six characters for a temporary name, from the kernel's random source (a counter and the clock
// when that is not available).
std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<uint64_t> counter{0};
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t v = (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(getpid()) ^
                     (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = (v >> 8) | (v << 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// The file a path finally names: a symbolic link is resolved so that writing replaces its target
// and the link stays in place.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

bool RewriteInPlace(const std::string& target, const std::string& text) {
    base::ScopedFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return false;
    bool ok = base::WriteFull(fd.Get(), text.data(), text.size());
    if (ok)
        ok = fsync(fd.Get()) == 0 || errno == EINVAL;
    if (!fd.Close())
        ok = false;
    return ok;
}

}  // namespace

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

namespace {

// The whole file into a string or a byte vector, straight into one buffer of the file's size.
template <typename Buffer>
ReadStatus ReadWhole(const std::string& path, Buffer& buffer) {
    buffer.clear();
    if (path.empty())
        return ReadStatus::Missing;
    base::ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return ReadStatus::Failed;
    // The size is only a hint: a file that grows meanwhile is read to its end all the same.
    const size_t size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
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

bool WriteTextFileAtomically(const std::string& path, const std::string& text, const WriteOptions& options) {
    if (path.empty())
        return false;
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    if (options.createFolders && !MakeFolders(folder, options.folderMode, options.owner, options.group)) {
        return false;
    }

    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return false;

    std::string temp;
    base::ScopedFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = (folder == "/" ? std::string() : folder) + "/." + NameOf(target) + ".tmp" + RandomSuffix();
        // A new file gets its mode through the umask like any created file; a replaced one gets
        // the old file's exact bits below.
        fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        exists ? 0600 : options.newFileMode));
        if (!fd.Valid() && errno != EEXIST) {
            // A writable file in a folder we may not write: rewrite it in place (not atomic).
            if (exists && (errno == EACCES || errno == EPERM))
                return RewriteInPlace(target, text);
            return false;
        }
    }
    if (!fd.Valid())
        return false;

    bool ok = base::WriteFull(fd.Get(), text.data(), text.size());
    if (ok && exists) {
        ok = fchmod(fd.Get(), old.st_mode & 07777) == 0;
        if (ok && geteuid() == 0 && fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
            // Root keeps the old owner where it can; a file system without owners is no error.
        }
    } else if (ok && (options.owner != static_cast<uid_t>(-1) || options.group != static_cast<gid_t>(-1))) {
        if (fchown(fd.Get(), options.owner, options.group) != 0) {
            // As above: the content matters more than the owner.
        }
    }
    if (ok)
        ok = fsync(fd.Get()) == 0 || errno == EINVAL;
    if (!fd.Close())
        ok = false;
    if (ok)
        ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

FileUpdateLock::FileUpdateLock(const std::string& filePath)
    : fd_(::open(FolderOf(filePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_.Valid())
        return;
    if (base::RetryOnEintr([this] { return flock(fd_.Get(), LOCK_EX); }) != 0)
        fd_.Reset();
}

void RemoveFolderContents(int folderFd, const std::function<bool(const std::string& name)>& keepFolder) {
    base::ScopedFd listFd(dup(folderFd));
    if (!listFd.Valid())
        return;
    DIR* dir = fdopendir(listFd.Get());
    if (dir == nullptr)
        return;
    listFd.Release();  // the folder stream owns it now
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);

    for (const auto& name : names) {
        struct stat st {};
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(folderFd, name.c_str(), 0);
            continue;
        }
        if (keepFolder && keepFolder(name))
            continue;
        base::ScopedFd sub(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.Valid())
            continue;
        const bool openedUp = (st.st_mode & 0700) != 0700 && fchmod(sub.Get(), 0700) == 0;
        RemoveFolderContents(sub.Get(), keepFolder);
        if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0 && openedUp)
            fchmod(sub.Get(), st.st_mode & 07777);
    }
}

}  // namespace platform
