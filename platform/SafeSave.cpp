#include "platform/SafeSave.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/FileStatus.h"
#include "platform/OwnerLock.h"
#include "platform/TextFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/HookSlot.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/base/RandomSeed.h"

namespace platform {
namespace {

// A temporary's name: "." + the target's name + kTempMark + ("named-" when made with its name) +
// "<pid>-<n>".
constexpr char kTempMark[] = ".fwsave-";
constexpr char kNamedMark[] = "named-";
// The longest tail a temporary's name gets after the target's name: the mark, "named-", a pid and
// a count of 10 digits each and the dash between them.
constexpr size_t kLongestTempTail = sizeof kTempMark - 1 + sizeof kNamedMark - 1 + 10 + 1 + 10;
// The most of the target's name a temporary's name holds: what a folder's name leaves beside the
// dot and the longest tail.
constexpr size_t kTargetRoom = NAME_MAX - 1 - kLongestTempTail;
constexpr int kMostLinkHops = 40;

// The count of the next temporary this process names. It starts at a random value in each
// process, a forked child drawing its own: savers that carry one id (each pid 1 of a namespace of
// its own) then do not give their temporaries each other's names. A sweep that opened one saver's
// file, found abandoned by the time it locks it, removes it by its name, and that name must not be
// another live saver's by then. Two counts that meet all the same only make a name taken, which
// leads to the next. The draw is made once under a guard the threads share, so none takes a count
// before it is drawn.
struct Count {
    std::mutex guard;
    bool drawn = false;
    uint32_t next = 0;
};

Count& TheCount() {
    static base::NeverDestroyed<Count> count;
    return count.Get();
}

base::HookSlot<int(SaveStep)>& TheHook() {
    static base::NeverDestroyed<base::HookSlot<int(SaveStep)>> hook;
    return hook.Get();
}

// Fork handlers hold the count's guard and the hook's mutex across a fork, so that a child never
// starts with either held by a thread it does not have, and have the child draw its count anew,
// whatever its process id (the child of a pid 1 that made a namespace of its own is pid 1 too).
// They are taken in the order of a save, which takes the hook of the Draw step under the guard.
void HoldForFork() {
    TheCount().guard.lock();
    TheHook().HoldForFork();
}

void ReleaseAfterFork() {
    TheHook().ReleaseAfterFork();
    TheCount().guard.unlock();
}

void DrawAgainInChild() {
    TheHook().ReleaseAfterFork();
    TheCount().drawn = false;
    TheCount().guard.unlock();
}

// Registered while the program loads, before any thread of it can fork. Registered at a first use
// instead, they could be split from the record of their registration by another thread's fork,
// and the child, which repeats a first use its fork left unfinished, would register them again:
// its next fork would then take the guard twice.
[[maybe_unused]] const bool g_keptAcrossForks = [] {
    TheCount();
    TheHook();
    return pthread_atfork(HoldForFork, ReleaseAfterFork, DrawAgainInChild) == 0;
}();

int RunHook(SaveStep step) {
    const SaveStepHook hook = TheHook().Get();
    return hook ? hook(step) : 0;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// Whether the link may be followed. In a folder that everyone may write and that keeps the files of
// others (sticky, as /tmp), a link is followed only when it is ours or the folder owner's, as the
// kernel does when a file is opened: another user's link there must not turn the save into one of
// a file of ours somewhere else.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    struct stat folder {};
    if (stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || linkStat.st_uid == geteuid() || linkStat.st_uid == folder.st_uid;
}

// The file a path finally names: symbolic links are followed, a dangling one to the file it would
// create. Empty for a loop of links (error ELOOP) and for a link that may not be followed (EACCES).
std::string FollowLinks(std::string path, int& error) {
    for (int hop = 0; hop < kMostLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (!MayFollow(path, st)) {
            error = EACCES;
            return std::string();
        }
        char buffer[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return path;
        std::string next(buffer, static_cast<size_t>(n));
        path = next[0] == '/' ? next : Joined(FolderOf(path), next);
    }
    error = ELOOP;
    return std::string();
}

SaveFailure OfWriteError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? SaveFailure::NoRoom : SaveFailure::Failed;
}

bool IsRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

enum class TempForm {
    None,    // no temporary's name
    Linked,  // linked from an unnamed file that was locked before it got the name
    Named,   // made with its name, locked a moment later
};

// A whole decimal number up to most as a save writes it, and nothing else: no leading zero, but
// in a lone "0".
bool ReadNumber(std::string_view text, uint32_t most, uint32_t& value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && value <= most;
}

TempForm ParseTempName(const std::string& name) {
    // A hidden name with something of the target's name between the dot and the mark, no more of
    // it than a save keeps.
    const size_t mark = name.rfind(kTempMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark < 2 || mark - 1 > kTargetRoom)
        return TempForm::None;
    size_t at = mark + sizeof kTempMark - 1;
    TempForm form = TempForm::Linked;
    if (name.compare(at, sizeof kNamedMark - 1, kNamedMark) == 0) {
        form = TempForm::Named;
        at += sizeof kNamedMark - 1;
    }
    const size_t dash = name.find('-', at);
    const std::string_view numbers(name);
    uint32_t saver = 0, count = 0;
    if (dash == std::string::npos || !ReadNumber(numbers.substr(at, dash - at), INT32_MAX, saver) ||
        saver == 0 || !ReadNumber(numbers.substr(dash + 1), UINT32_MAX, count))
        return TempForm::None;
    return form;
}

uint32_t NextCount() {
    Count& count = TheCount();
    std::lock_guard<std::mutex> lock(count.guard);
    if (!count.drawn) {
        (void)RunHook(SaveStep::Draw);
        count.next = static_cast<uint32_t>(base::RandomSeed());
        count.drawn = true;
    }
    return count.next++;
}

// A new name for a temporary of the form beside the target.
std::string NextTempPath(const std::string& folder, const std::string& target, TempForm form) {
    return Joined(folder, SaveTemporaryName(NameOf(target), form == TempForm::Named,
                                            static_cast<uint32_t>(getpid()), NextCount()));
}

// What the sweep asks of a file: its type, owner and links, and which file it is.
struct FileFacts {
    mode_t mode = 0;
    uid_t uid = 0;
    nlink_t links = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The file's facts as the file system has them now: a file system that keeps attributes for a
// while (FUSE) would otherwise report a link made a moment ago as missing. Where statx is refused,
// they are what the file system last reported.
bool FreshStat(int folderFd, const char* name, int flags, FileFacts& facts) {
    constexpr unsigned kWanted = STATX_TYPE | STATX_UID | STATX_NLINK | STATX_INO;
    struct statx st {};
    if (!FileStatusAt(folderFd, name, flags | AT_STATX_FORCE_SYNC, kWanted, st) ||
        (st.stx_mask & kWanted) != kWanted)
        return false;
    facts = {st.stx_mode, st.stx_uid, st.stx_nlink, makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    return true;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.device == b.device && a.inode == b.inode;
}

}  // namespace

void SetSaveStepHook(SaveStepHook hook) {
    TheHook().Set(std::move(hook));
}

std::string SaveTemporaryName(const std::string& target, bool named, uint32_t saver, uint32_t count) {
    std::string name = target;
    if (name.size() > kTargetRoom) {
        size_t cut = kTargetRoom;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + kTempMark + (named ? kNamedMark : "") + std::to_string(saver) + "-" +
           std::to_string(count);
}

bool IsSaveTemporaryName(const std::string& name) {
    return ParseTempName(name) != TempForm::None;
}

void RemoveStaleSaveTemporaries(const std::string& folder) {
    base::ScopedFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.Valid())
        return;
    const uid_t self = geteuid();
    for (const std::string& name : FolderEntryNames(folderFd.Get())) {
        const TempForm form = ParseTempName(name);
        if (form == TempForm::None)
            continue;
        // Only a file a save of this user could have made: no link is followed, and a file with
        // another name elsewhere is kept with it.
        FileFacts seen;
        if (!FreshStat(folderFd.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW, seen) || !S_ISREG(seen.mode) ||
            seen.uid != self || seen.links != 1)
            continue;
        // A saver holds its file's lock until the file is renamed or removed; a file nobody holds
        // is abandoned. A linked file was locked before it had its name, so a free one goes at
        // once. A named one is made first and locked a moment after, and the id in its name proves
        // nothing: a saver of another process-id namespace carries an id of its own there, which
        // here may be any process's or none's. So a named file gets the grace time whatever its id.
        const int grace = form == TempForm::Linked ? 0 : kOwnerLockGraceSeconds;
        base::ScopedFd file(OpenForOwnerLock(folderFd.Get(), name));
        if (!file.Valid() || RunHook(SaveStep::Sweep) != 0)
            continue;
        FileFacts held;
        if (ProbeOwnership(file, grace) == Ownership::Abandoned &&
            FreshStat(file.Get(), "", AT_EMPTY_PATH, held) && SameFile(held, seen) && held.links == 1)
            unlinkat(folderFd.Get(), name.c_str(), 0);
    }
}

SafeSave::SafeSave(const std::string& path, const SaveOptions& options) {
    Open(path, options);
}

SafeSave::~SafeSave() {
    if (!committed_)
        Abandon();
}

void SafeSave::Fail(SaveFailure failure, int error) {
    if (failure_ == SaveFailure::None) {
        failure_ = failure;
        error_ = error;
    }
}

void SafeSave::Open(const std::string& path, const SaveOptions& options) {
    if (path.empty()) {
        Fail(SaveFailure::BadPath, ENOENT);
        return;
    }
    int linkError = 0;
    target_ = FollowLinks(path, linkError);
    if (target_.empty()) {
        Fail(SaveFailure::BadPath, linkError);
        return;
    }
    folder_ = FolderOf(target_);
    if (options.createFolders && !MakeFolders(folder_, options.folderMode, options.owner, options.group)) {
        Fail(IsRefusal(errno) ? SaveFailure::FolderLocked : SaveFailure::Failed, errno);
        return;
    }
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        Fail(SaveFailure::BadPath, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        return;
    }
    // Replacing a file that could not be opened for writing fails as writing it would.
    if (exists && access(target_.c_str(), W_OK) != 0) {
        Fail(SaveFailure::TargetLocked, errno);
        return;
    }
    RemoveStaleSaveTemporaries(folder_);

    // A replaced file's bits are set exactly below; a new one gets its mode through the umask.
    const mode_t mode = exists ? 0600 : options.newFileMode;
    int error = RunHook(SaveStep::Create);
    if (error == 0) {
        fd_.Reset(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        error = fd_.Valid() ? 0 : errno;
    }
    if (!fd_.Valid() && !IsRefusal(error) && error != ENOSPC && error != EDQUOT) {
        // No unnamed files on this file system: an exclusive name of our own pattern.
        for (int attempt = 0; attempt < 100 && !fd_.Valid(); ++attempt) {
            std::string name = NextTempPath(folder_, target_, TempForm::Named);
            fd_.Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            error = fd_.Valid() ? 0 : errno;
            if (fd_.Valid())
                tempPath_ = std::move(name);
            else if (error != EEXIST)
                break;
        }
    }
    if (!fd_.Valid() && exists && IsRefusal(error) && options.inPlaceWhenFolderLocked) {
        fd_.Reset(::open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd_.Valid()) {
            Fail(SaveFailure::TargetLocked, errno);
            return;
        }
        inPlace_ = true;
        return;
    }
    if (!fd_.Valid()) {
        Fail(IsRefusal(error) ? SaveFailure::FolderLocked : OfWriteError(error), error);
        return;
    }
    // The lock tells the removal of stale temporaries that this one is in use.
    locked_ = HoldOwnerLock(fd_.Get());
    if (exists) {
        // Owner and group first, as a change of them may clear the set-id bits the mode then sets.
        // Root keeps the old owner and group; anyone else keeps the group where it may give it (one
        // of its own groups), else the file gets the saver's group and the content still goes in. A
        // file system without owners is no error either.
        if (geteuid() == 0) {
            (void)fchown(fd_.Get(), old.st_uid, old.st_gid);
        } else {
            (void)fchown(fd_.Get(), static_cast<uid_t>(-1), old.st_gid);
        }
        mode_t bits = old.st_mode & 07777;
        if (options.program)
            bits |= (bits & 0444) >> 2;
        if (fchmod(fd_.Get(), bits) != 0) {
            Fail(SaveFailure::Failed, errno);
            return;
        }
        keptBits_ = bits;
    } else if (options.owner != static_cast<uid_t>(-1) || options.group != static_cast<gid_t>(-1)) {
        if (fchown(fd_.Get(), options.owner, options.group) != 0) {
            // The content matters more than the owner.
        }
    }
}

bool SafeSave::CommitInPlace() {
    const int fd = fd_.Get();
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        Fail(SaveFailure::Failed, errno);
        return false;
    }
    // The earlier content, to put back when the new one cannot be written whole.
    std::string old(static_cast<size_t>(st.st_size), '\0');
    if (lseek(fd, 0, SEEK_SET) != 0 || base::ReadFull(fd, old.data(), old.size()) != old.size()) {
        Fail(SaveFailure::Failed, errno != 0 ? errno : EIO);
        return false;
    }
    // Room for the new content first, so that a full disk refuses the save before the file changes.
    if (pending_.size() > old.size()) {
        const off_t wanted = static_cast<off_t>(pending_.size());
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, wanted) != 0) {
            const int error = errno;
            struct statvfs fs {};
            const bool unsupported = error == EOPNOTSUPP || error == ENOSYS;
            if (!unsupported || statvfs(folder_.c_str(), &fs) != 0 ||
                static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < pending_.size() - old.size()) {
                Fail(OfWriteError(unsupported ? ENOSPC : error), unsupported ? ENOSPC : error);
                return false;
            }
        }
    }
    const auto put = [fd](const std::string& content) {
        return lseek(fd, 0, SEEK_SET) == 0 && base::WriteFull(fd, content.data(), content.size()) &&
               ftruncate(fd, static_cast<off_t>(content.size())) == 0 && (fsync(fd) == 0 || errno == EINVAL);
    };
    int error = RunHook(SaveStep::Write);
    if (error == 0 && !put(pending_))
        error = errno != 0 ? errno : EIO;
    if (error != 0) {
        Fail(OfWriteError(error), error);
        (void)put(old);
        return false;
    }
    fd_.Reset();
    return true;
}

bool SafeSave::Write(const void* data, size_t size) {
    if (!Ok())
        return false;
    if (inPlace_) {
        pending_.append(static_cast<const char*>(data), size);
        written_ += size;
        return true;
    }
    if (const int injected = RunHook(SaveStep::Write); injected != 0) {
        Fail(OfWriteError(injected), injected);
        return false;
    }
    if (!base::WriteFull(fd_.Get(), data, size)) {
        Fail(OfWriteError(errno), errno);
        return false;
    }
    written_ += size;
    return true;
}

bool SafeSave::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (!Ok())
        return false;
    if (inPlace_ || offset > static_cast<uint64_t>(INT64_MAX) - size) {
        Fail(SaveFailure::Failed, EINVAL);
        return false;
    }
    if (const int injected = RunHook(SaveStep::Write); injected != 0) {
        Fail(OfWriteError(injected), injected);
        return false;
    }
    if (!base::PwriteFull(fd_.Get(), data, size, static_cast<off_t>(offset))) {
        Fail(OfWriteError(errno), errno);
        return false;
    }
    return true;
}

FILE* SafeSave::Stream() {
    if (stream_ == nullptr) {
        cookie_io_functions_t io{};
        io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
            return static_cast<SafeSave*>(cookie)->Write(data, size) ? static_cast<ssize_t>(size) : 0;
        };
        // The stream only moves forward; telling its position is what writers ask of it.
        io.seek = [](void* cookie, off64_t* offset, int whence) {
            const auto written = static_cast<off64_t>(static_cast<SafeSave*>(cookie)->written_);
            if ((whence == SEEK_CUR && *offset == 0) || (whence == SEEK_SET && *offset == written)) {
                *offset = written;
                return 0;
            }
            errno = ESPIPE;
            return -1;
        };
        stream_ = fopencookie(this, "w", io);
        if (stream_ == nullptr)
            Fail(SaveFailure::Failed, errno);
    }
    return stream_;
}

bool SafeSave::CloseStream() {
    if (stream_ == nullptr)
        return true;
    const bool flushed = fflush(stream_) == 0;
    const int error = errno;
    fclose(stream_);
    stream_ = nullptr;
    if (!flushed)
        Fail(SaveFailure::Failed, error != 0 ? error : EIO);
    return flushed;
}

void SafeSave::Abandon() {
    if (stream_ != nullptr) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    fd_.Reset();
    pending_.clear();
}

bool SafeSave::Commit() {
    if (committed_)
        return true;
    CloseStream();
    if (Ok() && inPlace_) {
        committed_ = CommitInPlace();
    } else if (Ok()) {
        // A write by anyone but root clears the set-id bits: they go back once the content is in.
        int error = (keptBits_ & 06000) != 0 && fchmod(fd_.Get(), keptBits_) != 0 ? errno : 0;
        if (error == 0)
            error = RunHook(SaveStep::Sync);
        if (error == 0 && fsync(fd_.Get()) != 0 && errno != EINVAL)
            error = errno;
        if (error != 0)
            Fail(OfWriteError(error), error);
    }
    if (Ok() && !inPlace_ && tempPath_.empty()) {
        // The unnamed file gets a name beside the target, which the rename then moves over it. One
        // whose lock could not be taken is named as a file locked after it was made. The link goes
        // through the file's entry in /proc, which any user may link. Linking the descriptor itself
        // serves only where that entry cannot be reached (no /proc mounted): kernels before 6.10
        // refuse it to a caller without CAP_DAC_READ_SEARCH (ENOENT), even where the name is merely
        // taken. A taken name (savers of one id, each pid 1 of its own namespace) leads to the next.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
            const std::string name =
                NextTempPath(folder_, target_, locked_ ? TempForm::Linked : TempForm::Named);
            int error =
                linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            if (error == ENOENT || error == ENOTDIR)
                error = linkat(fd_.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
            if (error == 0) {
                tempPath_ = name;
            } else if (error != EEXIST) {
                Fail(OfWriteError(error), error);
                break;
            }
        }
        if (tempPath_.empty())
            Fail(SaveFailure::Failed, error_ != 0 ? error_ : EEXIST);
    }
    if (Ok() && !inPlace_) {
        int error = RunHook(SaveStep::Rename);
        if (error == 0 && rename(tempPath_.c_str(), target_.c_str()) != 0)
            error = errno;
        if (error != 0) {
            Fail(IsRefusal(error) ? SaveFailure::FolderLocked : OfWriteError(error), error);
        } else {
            tempPath_.clear();
            committed_ = true;
            fd_.Reset();
            // The rename itself reaches the disk with the folder.
            base::ScopedFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.Valid())
                (void)fsync(folder.Get());
        }
    }
    if (!committed_)
        Abandon();
    return committed_;
}

bool SaveFile(const std::string& path, const void* data, size_t size, const SaveOptions& options,
              SaveFailure* failure, int* error) {
    SafeSave save(path, options);
    const bool saved = save.Write(data, size) && save.Commit();
    if (failure != nullptr)
        *failure = save.Failure();
    if (error != nullptr)
        *error = save.Error();
    return saved;
}

std::string SaveFailureText(const std::string& path, SaveFailure failure, int error) {
    const std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
    switch (failure) {
        case SaveFailure::None:
            return std::string();
        case SaveFailure::BadPath:
            return "\"" + path + "\" is no file that can be saved" + reason + ".";
        case SaveFailure::FolderLocked:
            return "The folder of \"" + path + "\" cannot be written, so the file cannot be replaced safely" +
                   reason + ".";
        case SaveFailure::TargetLocked:
            return "\"" + path + "\" may not be written" + reason + ".";
        case SaveFailure::NoRoom:
            return "There is no room to save \"" + path + "\"" + reason + ".";
        case SaveFailure::Failed:
            break;
    }
    return "\"" + path + "\" cannot be saved" + reason + ".";
}

}  // namespace platform
