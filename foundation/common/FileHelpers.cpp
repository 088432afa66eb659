/*
 * Works on files and folders named by string paths: it opens, copies, patches, searches and
 * compares files, makes and removes folders, and also creates temporary files, splits command
 * lines and runs child processes. Paths go through ToNativePath on their way to the system, and
 * file content is mostly reached through FileOpen, which turns down folders. The copying and
 * prepending functions share CopyBlocks, which tells a read error from the end of the file.
 * WriteFolderMark and CheckFolderMark belong together: the first records the times of a folder's
 * files, the second compares them later.
 */
#include "foundation/common/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/Spawn.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/base/ScopedFile.h"

namespace foundation {
namespace {

// The size of one read in CopyBlocks and FindPatternInFile; both take a shorter read as the end of
// the source.
constexpr size_t kBlockSize = 32768;
constexpr const char* kFolderMarkName = "fmark";

// True for null and for kMaxPath bytes or more, so the longest path let through has kMaxPath - 1
// bytes.
bool Refused(const char* path) {
    return path == nullptr || std::strlen(path) >= kMaxPath;
}

// The size of an open file; -1 when it cannot be had.
int64_t SizeOf(FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// A system path for name inside folder (a string path); an empty folder is the current one.
std::string ChildPath(const std::string& folder, const std::string& name) {
    std::string path = ToNativePath(folder);
    // Adding a slash to an empty folder would name a file in the root instead of the current
    // folder.
    if (path.empty())
        return name;
    if (path.back() != '/')
        path += '/';
    // The name is appended as the directory listing gives it; only the folder is converted.
    return path + name;
}

// A system path without the slashes it ends in (the root stays "/").
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The names of the files (not folders; links count as what they point to) inside a system folder,
// in byte order.
std::vector<std::string> FileNamesIn(const std::string& nativeFolder) {
    std::vector<std::string> names;
    const std::string folder = nativeFolder.empty() ? std::string(".") : nativeFolder;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    const int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        // Flag 0 follows links, so a link to a folder is left out, and so is a link whose target
        // is missing.
        if (fstatat(dirFd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the folder at the path and removes it when removeSelf is set. A link in the folder's
// place is not followed, also where the path ends in a separator (which has the system follow
// it): removing the folder removes the link, emptying it does nothing. A path that ends in "." or
// ".." is refused, since the system follows every link before that name.
void RemoveFolder(const std::string& nativePath, bool removeSelf) {
    if (platform::EndsInDotName(nativePath))
        return;
    const std::string path = WithoutTrailingSlashes(nativePath);
    // O_NOFOLLOW guards only the last name of the path, and a slash behind it would make the
    // system follow the link after all, so the slashes are cut off first.
    base::ScopedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        struct stat st {};
        // The open also fails for a plain file or a missing path; lstat singles out the link, so a
        // plain file at the path stays.
        if (removeSelf && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(path.c_str());
        return;
    }
    platform::RemoveFolderContents(fd.Get());
    fd.Reset();
    // rmdir takes only an empty folder, so the folder stays when some of its contents could not be
    // removed.
    if (removeSelf)
        rmdir(path.c_str());
}

// Copies the open source into the open destination in blocks; false on any read or write error.
// writeError, when given, receives the system's error of a write that failed.
bool CopyBlocks(FILE* source, FILE* destination, bool reverseBits, int* writeError = nullptr) {
    std::vector<unsigned char> block(kBlockSize);
    for (;;) {
        const size_t n = std::fread(block.data(), 1, block.size(), source);
        if (n > 0) {
            if (reverseBits)
                ReverseBitOrder(block.data(), block.data(), n);
            // Cleared so that an old error is not reported as the reason of this write; EIO serves
            // when the library sets none.
            errno = 0;
            if (std::fwrite(block.data(), 1, n, destination) != n) {
                if (writeError != nullptr)
                    *writeError = errno != 0 ? errno : EIO;
                return false;
            }
        }
        // A file of exactly 32768 bytes fills the first read, and the second read of 0 bytes ends
        // the loop here.
        if (n < block.size())
            return std::ferror(source) == 0;
    }
}

// Compares device and inode, so two different names or links of one file are recognised. CopyFile
// needs this because opening the destination for writing would empty the source. A destination
// that does not exist yet makes stat fail and counts as different.
bool SameFile(FILE* open, const char* path) {
    struct stat a {
    }, b{};
    return fstat(fileno(open), &a) == 0 && stat(ToNativePath(path).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds the test fault for the whole process; it is handed out by reference so that the setter can
// replace it.
std::function<int()>& ReverseCopyFault() {
    static std::function<int()> fault;
    return fault;
}

// destinationError, when given, receives the system's error of the call that failed to make,
// write or close the destination; 0 when the copy succeeded or the source failed it.
int CopyFile(const char* source, const char* destination, bool reverseBits, int* destinationError = nullptr) {
    int error = 0;
    bool copied = false;
    // The source is opened first, so a missing source leaves an existing destination untouched.
    base::ScopedFile in(FileOpen(source, "rb"));
    if (in && destination != nullptr && !SameFile(in.Get(), destination)) {
        // Only reversed copies ask for the fault; a nonzero value is treated as the error of a
        // destination that could not be made.
        const int fault = reverseBits && ReverseCopyFault() ? ReverseCopyFault()() : 0;
        errno = 0;
        base::ScopedFile out(fault == 0 ? FileOpen(destination, "w+b") : nullptr);
        if (!out) {
            error = fault != 0 ? fault : errno != 0 ? errno : EIO;
        } else {
            copied = CopyBlocks(in.Get(), out.Get(), reverseBits, &error);
            errno = 0;
            // Closing writes out what is still buffered, so a full disk may show only here. Close
            // stands first in the test so that it runs even after a failed copy, while the earlier
            // error is the one kept.
            if (!out.Close() && error == 0)
                error = errno != 0 ? errno : EIO;
        }
    }
    if (destinationError != nullptr)
        *destinationError = error;
    return copied && error == 0 ? 1 : 0;
}

// Replaces the content of the file at path with the content of source from offset on.
bool CopyBack(FILE* source, int64_t offset, const std::string& path) {
    if (fseeko(source, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    base::ScopedFile out(FileOpen(path.c_str(), "wb"));
    if (!out)
        return false;
    const bool copied = CopyBlocks(source, out.Get(), false);
    // Close comes first so that the buffered bytes are written and checked whatever the copy
    // returned.
    return out.Close() && copied;
}

// Writes data and then the file's content to a new temporary file and copies that back over the
// file, only once it is complete. When the copy back fails, the old content is put back (the
// temporary file keeps the full content; it stays, in the private folder, if even that fails).
bool PrependBytes(const std::string& path, const void* data, size_t length, const char* prefix) {
    base::ScopedFile in(FileOpen(path.c_str(), "rb"));
    if (!in || (data == nullptr && length > 0))
        return false;
    std::string tempPath;
    base::ScopedFd fd(platform::CreateTempFile(prefix, tempPath));
    if (!fd.Valid())
        return false;
    base::ScopedFile temp(fdopen(fd.Get(), "w+b"));
    if (!temp) {
        unlink(tempPath.c_str());
        return false;
    }
    fd.Release();  // the stream owns it now
    // A length of 0 is asked for first, since data may then be null.
    bool complete = length == 0 || std::fwrite(data, 1, length, temp.Get()) == length;
    // The flush brings out a late write error while the original file is still whole.
    complete = complete && CopyBlocks(in.Get(), temp.Get(), false) && std::fflush(temp.Get()) == 0;
    in.Close();

    bool changed = false, intact = true;
    if (complete) {
        changed = CopyBack(temp.Get(), 0, path);
        // Starting at length skips the new bytes: with 3 bytes put before a 10-byte file, bytes 3
        // to 12 of the temporary file are the old content.
        if (!changed)
            intact = CopyBack(temp.Get(), static_cast<int64_t>(length), path);
    }
    temp.Close();
    if (intact)
        unlink(tempPath.c_str());
    return changed;
}

void ShowInformation(const std::string& text) {
    platform::ShowMessageBox(text, platform::ProgramFileName(),
                             platform::MB_ICONINFORMATION | platform::MB_OK);
}

void ShowPlain(const std::string& text) {
    platform::ShowMessageBox(text, platform::ProgramFileName(), platform::MB_OK);
}

std::string TimeText(time_t seconds) {
    return std::to_string(static_cast<long>(seconds));
}

// Makes a new empty file with the prefix in the private folder; its path, or empty.
std::string MakeTempFile(const char* prefix) {
    const std::string safePrefix = prefix != nullptr ? prefix : "";
    // A separator in the prefix would make it name another folder.
    if (safePrefix.find_first_of("\\/") != std::string::npos)
        return {};
    std::string path;
    // The descriptor is closed at the end of this test, but the file stays, which keeps its name
    // taken.
    if (!base::ScopedFd(platform::CreateTempFile(safePrefix, path)).Valid())
        return {};
    return path;
}

int TempNameToBuffer(char* buffer, size_t size, const char* prefix) {
    if (buffer == nullptr || size == 0)
        return 0;
    // From here on each failure leaves an empty text in the buffer.
    buffer[0] = '\0';
    const std::string path = MakeTempFile(prefix);
    if (path.empty())
        return 0;
    // A path of exactly size bytes is refused as well, because the terminator needs one byte more.
    if (path.size() >= size || path.size() >= kMaxPath) {
        unlink(path.c_str());  // a cut name would name another file
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

// Returns 0 when the folder is there at the end, otherwise -1. It climbs to the nearest existing
// folder by recursion and makes the missing levels on the way back: for a/b/c with only a present,
// the call for a returns 0, then a/b and a/b/c are made. Levels made before a failure stay.
int MakeTree(const std::string& nativePath) {
    const std::string path = WithoutTrailingSlashes(nativePath);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : -1;
    const size_t slash = path.rfind('/');
    // A slash at position 0 is the root, which needs no making.
    if (slash != std::string::npos && slash > 0 && MakeTree(path.substr(0, slash)) != 0)
        return -1;
    if (mkdir(path.c_str(), 0777) == 0)
        return 0;
    // Another process may make the folder between stat and mkdir; that counts as success if it
    // really is a folder.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

FILE* FileOpen(const char* path, const char* mode) {
    if (path == nullptr || path[0] == '\0' || mode == nullptr)
        return nullptr;
    if (mode[0] == 'r') {
        // A read never waits for a fifo or a device in the file's place: only files are opened.
        const std::string_view flags = std::string_view(mode).substr(0, std::string_view(mode).find(','));
        // The flags end at the comma, so a plus sign in a character set name behind it does not
        // ask for write access.
        return base::OpenRegularStream(ToNativePath(path).c_str(), flags.find('+') != std::string_view::npos)
            .Release();
    }
    std::string systemMode = mode;
    // The letter has to go before a comma: "wb" becomes "wbe", and "w,ccs=UTF-8" becomes
    // "we,ccs=UTF-8". Without a comma, find gives npos and min picks the end.
    if (systemMode.find('e') == std::string::npos)
        systemMode.insert(std::min(systemMode.find(','), systemMode.size()), 1,
                          'e');  // not inherited by children
    base::ScopedFile file(std::fopen(ToNativePath(path).c_str(), systemMode.c_str()));
    if (!file)
        return nullptr;
    struct stat st {};
    if (fstat(fileno(file.Get()), &st) != 0 || S_ISDIR(st.st_mode)) {
        file.Reset();
        // Set after Reset, because closing the stream may change errno.
        errno = EISDIR;
        return nullptr;
    }
    return file.Release();
}

// Gives the full path of the final target when the last name is a link. Any other path, and a link
// whose target cannot be resolved, comes back unchanged.
std::string ResolveLinkTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

// Tests by opening for reading, so a folder or a file this process may not read gives 0.
int FileExists(const char* path) {
    base::ScopedFile file(FileOpen(path, "rb"));
    return file ? 1 : 0;
}

uint32_t GetFileSizeByName(const char* path) {
    base::ScopedFile file(FileOpen(path, "rb"));
    if (!file || fseeko(file.Get(), 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello(file.Get());
    if (size < 0)
        return 0;
    // Sizes beyond 32 bits are capped: a file of 5 GiB gives 4294967295. The result 0 stands both
    // for an empty file and for a failure.
    return static_cast<uint64_t>(size) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

int IsDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return 0;
    struct stat st {};
    return stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int ReadFileHead(const char* path, void* buffer, uint32_t length) {
    return ReadFileAt(path, buffer, 0, length);
}

int ReadFileAt(const char* path, void* buffer, uint32_t offset, uint32_t length) {
    base::ScopedFile file(FileOpen(path, "rb"));
    if (!file || (buffer == nullptr && length > 0))
        return 0;
    const int64_t size = SizeOf(file.Get());
    // The sum is made in 64 bits and cannot wrap. The whole range must lie in the file: offset 90
    // with length 20 in a 100-byte file fails before the buffer is touched.
    if (size < 0 || static_cast<int64_t>(offset) + length > size)
        return 0;
    // An empty range succeeds up to an offset equal to the file size, also with a null buffer.
    if (length == 0)
        return 1;
    if (fseeko(file.Get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(buffer, 1, length, file.Get()) == length ? 1 : 0;
}

int PatchFile(const char* path, uint32_t offset, const void* buffer, uint32_t length) {
    // This mode keeps the existing content and does not create a missing file.
    base::ScopedFile file(FileOpen(path, "r+b"));
    if (!file || (buffer == nullptr && length > 0))
        return 0;
    const int64_t size = SizeOf(file.Get());
    // Bytes can only be replaced, never added: a range that reaches past the end is refused before
    // anything is written.
    if (size < 0 || static_cast<int64_t>(offset) + length > size)
        return 0;
    if (fseeko(file.Get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
    const bool written = std::fwrite(buffer, 1, length, file.Get()) == length;
    // Close is called before written is looked at, so the stream is closed and its last flush
    // checked in both cases.
    return file.Close() && written ? 1 : 0;
}

int CopyFileBytes(const char* source, const char* destination) {
    return CopyFile(source, destination, false);
}

int ReverseBitOrder(void* destination, const void* source, size_t length) {
    // Built once, on the first call. Bit 0 moves to bit 7 and so on, so 0x01 becomes 0x80 and 0x16
    // becomes 0x68.
    static const auto kTable = [] {
        std::array<unsigned char, 256> table{};
        for (unsigned value = 0; value < 256; ++value) {
            unsigned reversed = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (value & (1u << bit))
                    reversed |= 0x80u >> bit;
            }
            table[value] = static_cast<unsigned char>(reversed);
        }
        return table;
    }();
    auto* out = static_cast<unsigned char*>(destination);
    const auto* in = static_cast<const unsigned char*>(source);
    // Each byte is read before its place is written, so source and destination may be the same
    // buffer, as in CopyBlocks.
    for (size_t i = 0; i < length; ++i)
        out[i] = kTable[in[i]];
    return 1;
}

int CopyFileReverseBits(const char* source, const char* destination, int* destinationError) {
    return CopyFile(source, destination, true, destinationError);
}

void SetReverseCopyFaultForTesting(std::function<int()> fault) {
    // An empty function switches the fault off again.
    ReverseCopyFault() = std::move(fault);
}

// Finds the first occurrence and returns 1 with its position; offset is written only then.
int FindPatternInFile(const char* path, const void* pattern, uint32_t patternLength, uint32_t* offset) {
    if (pattern == nullptr || patternLength == 0 || offset == nullptr)
        return 0;
    base::ScopedFile file(FileOpen(path, "rb"));
    if (!file)
        return 0;
    const int64_t size = SizeOf(file.Get());
    // A size of -1 from a failed query ends here too, being less than any pattern length.
    if (size < static_cast<int64_t>(patternLength))
        return 0;
    const auto* first = static_cast<const unsigned char*>(pattern);
    const auto* last = first + patternLength;
    // Each block starts with the last patternLength - 1 bytes of the one before, so a pattern that
    // straddles two blocks is found in the second.
    std::vector<unsigned char> block(kBlockSize + patternLength);
    size_t kept = 0;
    uint64_t blockStart = 0;
    for (;;) {
        const size_t n = std::fread(block.data() + kept, 1, kBlockSize, file.Get());
        const size_t filled = kept + n;
        const auto end = block.begin() + static_cast<std::ptrdiff_t>(filled);
        const auto found = std::search(block.begin(), end, first, last);
        if (found != end) {
            // found counts from the start of the buffer, which includes the kept bytes, and
            // blockStart is the file position of that same start.
            const uint64_t at = blockStart + static_cast<uint64_t>(found - block.begin());
            if (at > UINT32_MAX)
                return 0;
            *offset = static_cast<uint32_t>(at);
            return 1;
        }
        if (n < kBlockSize)
            return 0;
        // With a 4-byte pattern the first full block keeps 3 bytes and blockStart moves to 32765.
        // The kept part is shorter than the pattern, so it cannot match by itself. When the
        // pattern is longer than what has been read, everything is kept.
        kept = std::min<size_t>(filled, patternLength - 1);
        // The two areas can overlap for a long pattern, which memcpy does not allow.
        std::memmove(block.data(), block.data() + filled - kept, kept);
        blockStart += filled - kept;
    }
}

// Negative, zero or positive as the first file was modified before, together with or after the
// second. A file that cannot be opened counts as the older one; when neither can, the first test
// decides and the result is -1.
int CompareFileTimes(const char* pathA, const char* pathB) {
    struct stat a {
    }, b{};
    {
        base::ScopedFile file(FileOpen(pathA, "rb"));
        if (!file || fstat(fileno(file.Get()), &a) != 0)
            return -1;
    }
    {
        base::ScopedFile file(FileOpen(pathB, "rb"));
        if (!file || fstat(fileno(file.Get()), &b) != 0)
            return 1;
    }
    // Pairs compare the seconds first and the nanoseconds only when those are equal.
    const auto key = [](const struct stat& st) { return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec); };
    if (key(a) < key(b))
        return -1;
    return key(b) < key(a) ? 1 : 0;
}

bool CheckFileAccess(const C_CLString& path, int forWrite) {
    const std::string native = ToNativePath(path);
    const bool exists = FileExists(path.c_str()) != 0;
    if (!exists && !forWrite) {
        ShowInformation("Can not open the file that named is " + path);
        return false;
    }
    if (exists) {
        if (!forWrite)
            return true;
        struct stat st {};
        // The mode bits are looked at before the open, because a privileged user could open a file
        // that has no write permission at all.
        if (stat(native.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            ShowInformation("The file " + path + " is read only,can not write it!");
            return false;
        }
    }
    // Opened for writing without truncation; a file made only for the test is removed again.
    const int flags =
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL | O_NOFOLLOW);
    // With O_EXCL the open fails if something has appeared at the path since the check, so the
    // unlink below removes only a file made here.
    if (!base::ScopedFd(::open(native.c_str(), flags, 0666)).Valid()) {
        ShowInformation("Can not write the file " + path);
        return false;
    }
    if (!exists)
        unlink(native.c_str());
    return true;
}

bool PrependTextToFile(const C_CLString& text, const C_CLString& path) {
    return PrependBytes(path, text.data(), text.size(), "QV");
}

bool PrependBufferToFile(const char* path, const void* data, size_t length) {
    // The null test has to come first, since a std::string cannot be built from a null pointer.
    return path != nullptr && PrependBytes(path, data, length, "");
}

int IsInStringList(const C_CLString& text, const C_CLElementArray<C_CLString>& list) {
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.GetAt(i) == text)
            return 1;
    }
    return 0;
}

int CreateDirectoryTree(const char* path) {
    // Refused stands first because the other two tests look into the path.
    if (Refused(path) || path[0] == '\0' || HasDrivePrefix(path))
        return -1;
    return MakeTree(ToNativePath(path));
}

// Makes each missing level from the top down and, unlike CreateDirectoryTree, takes back what it
// made when a level fails.
bool CreateDirectoryPath(const C_CLString& path) {
    if (path.empty()) {
        ShowPlain("\nThe path name can't be empty!");
        return false;
    }
    if (HasDrivePrefix(path.c_str())) {  // no drive can be made current here
        ShowPlain("Invalid drive!");
        return false;
    }
    std::vector<std::string> created;
    // Stops at each separator and at the end. "a/b//c" gives the prefixes "a", "a/b" and "a/b//c";
    // starting at 1 passes over a leading slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/')
            continue;
        const char before = path[i - 1];
        if (before == '\\' || before == '/')
            continue;  // a doubled separator
        const std::string prefix = path.substr(0, i);
        const std::string native = ToNativePath(prefix);
        struct stat st {};
        if (stat(native.c_str(), &st) == 0)
            continue;
        if (mkdir(native.c_str(), 0777) != 0) {
            ShowPlain("Create directory '" + prefix +
                      "' failed,\nplease make sure the path name is valid,\nor the path your create begin is "
                      "writable!");
            // The deepest folder goes first, since rmdir needs an empty one. Folders that were
            // there before are not in the list.
            for (auto it = created.rbegin(); it != created.rend(); ++it)
                rmdir(it->c_str());
            return false;
        }
        created.push_back(native);
    }
    return true;
}

int DeleteFolderContents(const char* path, int removeSelf) {
    if (Refused(path))
        return 0;
    RemoveFolder(ToNativePath(path), removeSelf != 0);
    // Tells whether a folder is left at the path, not whether it was emptied: an emptied folder
    // that stays gives 0.
    return IsDirectory(path) ? 0 : 1;
}

void DeleteFolderTree(const C_CLString& folder) {
    if (!folder.empty())
        RemoveFolder(ToNativePath(folder), true);
}

void ChangeCurrentFolder(const char* path) {
    if (path == nullptr || std::strlen(path) < 2)
        return;
    // With a length of at least 2, path[2] is at worst the terminator, and path[3] is read only
    // behind a separator.
    if (HasDrivePrefix(path) && (path[2] == '\0' || ((path[2] == '\\' || path[2] == '/') && path[3] == '\0')))
        return;  // a drive alone: there are no drives here
    const int rc = chdir(ToNativePath(path).c_str());
    (void)rc;
}

int ListFiles(const C_CLString& folder, C_CLElementArray<C_CLString>& names) {
    // Names are added behind those already in the array, in byte order; a folder that cannot be
    // read adds none.
    for (const std::string& name : FileNamesIn(ToNativePath(folder)))
        names.Add(C_CLString(name));
    return 1;
}

void WriteFolderMark(const C_CLString& folder) {
    const std::vector<std::string> names = FileNamesIn(ToNativePath(folder));
    // Append mode puts the new records behind those already in the mark.
    base::ScopedFile mark(std::fopen(ChildPath(folder, kFolderMarkName).c_str(), "abe"));
    if (!mark)
        return;
    for (const std::string& name : names) {
        // The mark changes while it is written, and a name with a line feed cannot be recorded.
        if (name == kFolderMarkName || name.find('\n') != std::string::npos)
            continue;
        struct stat st {};
        if (stat(ChildPath(folder, name).c_str(), &st) != 0)
            continue;
        // Three lines for each file: the name, the time of the last status change and the time of
        // the last modification, both in whole seconds.
        const std::string record = name + "\n" + TimeText(st.st_ctime) + "\n" + TimeText(st.st_mtime) + "\n";
        std::fwrite(record.data(), 1, record.size(), mark.Get());
    }
}

// True when each recorded file still has both its times. An empty mark passes, and files added to
// the folder later are not noticed, since only the records are checked.
bool CheckFolderMark(const C_CLString& markPath) {
    base::ScopedFile mark(FileOpen(markPath.c_str(), "rb"));
    if (!mark)
        return false;
    std::vector<std::string> lines;
    std::string line;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(mark.Get())) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // written with CR LF line ends
        lines.push_back(std::move(line));
        // A moved-from string has no defined content, so it is cleared before the next line is
        // gathered.
        line.clear();
    }
    if (std::ferror(mark.Get()))
        return false;
    // The last line may lack its line feed.
    if (!line.empty())
        lines.push_back(std::move(line));
    const C_CLString folder = GetFolderFromPath(markPath, true);
    for (size_t i = 0; i < lines.size(); i += 3) {
        struct stat st {};
        // An incomplete record at the end fails the check; the size is tested first, so the lines
        // read below exist.
        if (i + 2 >= lines.size() || stat(ChildPath(folder, lines[i]).c_str(), &st) != 0)
            return false;
        if (lines[i + 1] != TimeText(st.st_ctime) || lines[i + 2] != TimeText(st.st_mtime))
            return false;
    }
    return true;
}

int CreateTempFileName(char* buffer, size_t size, const char* prefix) {
    return TempNameToBuffer(buffer, size, prefix);
}

int CreateTempFileNameNoExt(char* buffer, size_t size, const char* prefix) {
    return TempNameToBuffer(buffer, size, prefix);
}

C_CLString GetTempFileNameCString(const C_CLString& prefix) {
    return C_CLString(MakeTempFile(prefix.c_str()));
}

int WritePrivateProfileInt(const char* section, const char* key, int value, const char* iniPath) {
    char text[16];
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot fail; to_chars
    // writes no terminator itself.
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return platform::WritePrivateProfileString(section, key, text, iniPath) ? 1 : 0;
}

// Splits at blanks and tabs outside quotes. The first word is the program and follows simpler
// rules than the arguments behind it. Null or blank text gives an empty list.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> args;
    if (commandLine == nullptr)
        return args;
    const char* p = commandLine;
    while (IsBlank(*p))
        ++p;
    if (*p == '\0')
        return args;

    std::string program;
    // In the program name a quote only switches quoting and a backslash is an ordinary character,
    // so a quoted path with spaces and backslashes comes out whole.
    for (bool quoted = false; *p != '\0' && (quoted || !IsBlank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            program += *p;
    }
    args.push_back(std::move(program));

    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0')
            break;
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                size_t count = 0;
                for (; *p == '\\'; ++p)
                    ++count;
                // Backslashes that do not lead up to a quote are kept as they are, so c:\dir stays
                // unchanged.
                if (*p != '"') {
                    arg.append(count, '\\');
                } else {
                    // Before a quote each pair gives one backslash, and an odd one left over makes
                    // the quote literal: three backslashes and a quote give one backslash and a
                    // quote. After an even count the quote is left for the next pass, which
                    // switches quoting.
                    arg.append(count / 2, '\\');
                    if (count % 2 != 0) {
                        arg += '"';
                        ++p;
                    }
                }
            } else if (*p == '"') {
                // Inside quotes a doubled quote gives one literal quote and quoting goes on: "a
                // ""b"" c" becomes a "b" c.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        // Added even when empty, so a pair of quotes alone passes an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

// Runs the program to its end; the result 1 says only that it was started, not how it ended.
int RunConsoleProcess(const std::vector<std::string>& argv, const std::string& folder) {
    if (argv.empty() || argv[0].empty())
        return 0;
    std::vector<std::string> args = argv;
    // Only the program is taken as a path; the other arguments are passed on unchanged.
    args[0] = ToNativePath(args[0]);
    platform::SpawnOptions options;
    options.workingFolder = ToNativePath(folder);
    // The output is drained so that the child never blocks on a full pipe, read in pieces of up to
    // 511 bytes and dropped: a child may write any amount.
    options.captureOutput = true;
    options.outputPiece = kConsoleOutputPiece;
    options.outputSink = [](const char*, size_t) {};
    options.wait = true;
    // Lets the user interface handle its events while this call waits for the child.
    options.idle = [] { platform::ProcessPendingEvents(); };
    return platform::Spawn(args, options).started ? 1 : 0;
}

int RunConsoleProcess(const C_CLString& commandLine, const C_CLString& folder) {
    if (commandLine.size() > kMaxCommandLine)
        return 0;
    // An empty command line gives an empty list, which the other overload answers with 0.
    return RunConsoleProcess(SplitCommandLine(commandLine.c_str()), folder);
}

}  // namespace foundation
