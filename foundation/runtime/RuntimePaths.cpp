/*
 * Works on paths as plain text and carries out the file-system calls made with them. Functions
 * that hand a caller's path to the system first pass it through Native, so '\' works there as a
 * separator too. The text side builds on Components: GetFullPath resolves a path into a rooted
 * one, MakeRelativePathTo compares two such results, and NormalizePath chains both. FindFileName
 * does the splitting for the name, title, folder and extension helpers. Failure shows in the
 * result, as an empty text, false or 0xFFFFFFFF; GetFileTimes also sets the thread's last error.
 */
#include "foundation/runtime/RuntimePaths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/runtime/ResultCodes.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/FileStatus.h"
#include "platform/Module.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/ScopedFd.h"

namespace foundation::rt {

namespace {

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

// Replaces byte by byte, which leaves UTF-8 intact because the bytes of a multi-byte character are
// all above 0x7F. Null becomes the empty text.
std::string Native(const char* path) {
    std::string out = path != nullptr ? path : "";
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

std::string WithoutTrailingSep(std::string text) {
    // Stopping at one character keeps the root: "/" stays "/", while "a//" becomes "a".
    while (text.size() > 1 && IsSep(text.back())) {
        text.pop_back();
    }
    return text;
}

// Splits at runs of separators, so no part is ever empty: "//a/b/" gives "a" and "b". Whether the
// path was rooted or ended in a separator is lost here; callers that care look at the text itself.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSep(path[i])) {
            ++i;
        }
        size_t end = i;
        while (end < path.size() && !IsSep(path[end])) {
            ++end;
        }
        if (end > i) {
            parts.emplace_back(path, i, end - i);
        }
        i = end;
    }
    return parts;
}

}  // namespace

C_CLString GetModuleFilePath(void* module) {
    if (module == nullptr) {
        return C_CLString(platform::ProgramPath());
    }
    struct link_map* map = nullptr;
    // The link map belongs to the loader, so it is only read here and never freed.
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return C_CLString();
    }
    // The loader names the main program with the empty text.
    return C_CLString(*map->l_name == '\0' ? platform::ProgramPath() : std::string(map->l_name));
}

C_CLString GetModuleFolderPath(void* module) {
    if (module == nullptr) {
        return GetProgramFolder();
    }
    const C_CLString path = GetModuleFilePath(module);
    return path.empty() ? C_CLString() : GetFolderPart(path.c_str());
}

C_CLString GetProgramFolder() {
    return C_CLString(WithoutTrailingSep(platform::ProgramFolder()));
}

C_CLString GetSystemFolder() {
    // RTLD_NOLOAD gives a handle only when the library is already in the process and loads
    // nothing. It still counts as a reference, which the dlclose below gives back once the path
    // has been read.
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc == nullptr) {
        return C_CLString();
    }
    const C_CLString path = GetModuleFilePath(libc);
    dlclose(libc);
    // realpath allocates its result, hence the free below, which accepts null. Links must be
    // resolved before the folder is cut off, or the folder would be the link's and not the
    // library's.
    char* resolved = path.empty() ? nullptr : realpath(path.c_str(), nullptr);
    const C_CLString folder = resolved != nullptr ? GetFolderPart(resolved) : C_CLString();
    std::free(resolved);
    return folder;
}

C_CLString GetWindowsFolder() {
    return C_CLString("/usr");
}

C_CLString GetCurrentFolder() {
    std::vector<char> buffer(260);
    // ERANGE means only that the buffer is too small, so it grows by 260 bytes and the call is
    // repeated. Any other error, such as a current folder that has been removed, ends with the
    // empty text.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return C_CLString();
        }
        buffer.resize(buffer.size() + 260);
    }
    return C_CLString(buffer.data());
}

C_CLString GetTempFolderPath(const char* name) {
    std::string folder = WithoutTrailingSep(platform::PrivateTempDir());
    if (name != nullptr && *name != '\0') {
        folder += '/';
        folder += name;
    }
    return C_CLString(folder);
}

C_CLString MakeTempFilePath(const char* subFolder) {
    std::string path = GetTempFolderPath(subFolder).c_str();
    GUID id;
    // The identifier's text takes 38 characters with braces and hyphens, 39 bytes with its
    // terminator, so 40 are enough.
    char text[40] = {};
    if (!CreateGuid(&id)) {
        return C_CLString();
    }
    GuidToText(&id, text, sizeof(text));
    path += '/';
    path += text;
    path += ".temp";
    return C_CLString(path);
}

C_CLString GetShortPathForm(const char* path) {
    return C_CLString(path != nullptr ? path : "");
}

C_CLString GetLongPathForm(const char* path) {
    return C_CLString(path != nullptr ? path : "");
}

// Works on the text alone, apart from reading the current folder for a relative path. Components
// are collected on a stack that ".." pops: "/a/b/../c/" keeps "a" and "c" and gives "/a/c/".
C_CLString GetFullPath(const char* path, bool /*longForm*/) {
    if (path == nullptr || *path == '\0') {
        return C_CLString();
    }
    std::string text = Native(path);
    if (text[0] != '/') {
        text = std::string(GetCurrentFolder().c_str()) + "/" + text;
    }
    std::vector<std::string> kept;
    for (std::string& part : Components(text)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // At the root there is nothing left to pop, so a surplus ".." is dropped: "/../a"
            // gives "/a".
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string out;
    for (const std::string& part : kept) {
        out += '/';
        out += part;
    }
    // With nothing kept the result is the root itself. Otherwise the separator that ended the
    // input, lost in Components, is put back once.
    if (out.empty() || IsSep(text.back())) {
        out += '/';
    }
    return C_CLString(out);
}

// Both paths are made full first, so they can be compared component by component, with regard to
// case. From base "/a/b", the path "/a/c/d" shares one component, climbs once for "b" and gives
// "../c/d"; "/a/b/x" gives "./x", and base itself gives ".".
C_CLString MakeRelativePathTo(const char* base, const char* path) {
    if (base == nullptr || *base == '\0' || path == nullptr || *path == '\0') {
        return C_CLString(path != nullptr ? path : "");
    }
    const std::string fullPath = GetFullPath(path).c_str();
    const std::vector<std::string> from = Components(GetFullPath(base).c_str());
    const std::vector<std::string> to = Components(fullPath);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string out;
    for (size_t i = common; i < from.size(); ++i) {
        out += out.empty() ? ".." : "/..";
    }
    if (out.empty()) {
        out.assign(1, '.');
    }
    for (size_t i = common; i < to.size(); ++i) {
        out += '/';
        out += to[i];
    }
    // fullPath keeps a trailing separator that its components do not show, so the folder mark is
    // carried over from there.
    if (IsSep(fullPath.back()) && out.back() != '/') {
        out += '/';
    }
    return C_CLString(out);
}

void NormalizePath(C_CLString& path, const char* base, unsigned flags) {
    // The two leading separators must be the same character for the path to count as a network
    // path; a mixed pair is normalized like any other path.
    if (path.empty() || path.find("://") != std::string::npos ||
        (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]) && path[0] == path[1])) {
        return;
    }
    std::string text = path.c_str();
    // Only a path starting with "./" or "../" is joined to base. Any other relative path, such as
    // "x/y", is resolved against the current folder by GetFullPath.
    if (IsDotRelativePath(text.c_str()) && base != nullptr && *base != '\0') {
        text = std::string(base) + "/" + text;
    }
    C_CLString result = GetFullPath(text.c_str(), true);
    if ((flags & kNormalizeKeepFull) == 0) {
        // With a null or empty base this returns the full path unchanged, so the result is then
        // absolute even without kNormalizeKeepFull.
        result = MakeRelativePathTo(base, result.c_str());
    }
    // This has to come last, because GetFullPath and MakeRelativePathTo both write '/'.
    if ((flags & kNormalizeBackslash) != 0) {
        for (char& c : result) {
            if (c == '/') {
                c = '\\';
            }
        }
    }
    path = result;
}

bool IsDotRelativePath(const char* path) {
    if (path == nullptr || path[0] != '.') {
        return false;
    }
    // A separator must follow the dots, so a bare "." or ".." and a name like ".profile" give
    // false. The tests run left to right and stop at the terminator, so nothing behind it is read.
    return IsSep(path[1]) || (path[1] == '.' && IsSep(path[2]));
}

// The path changes only when true is returned. With prefix "/a" or "/a/", "/A/b" becomes "b",
// since the comparison ignores case; a path equal to the prefix becomes empty.
bool StripPathPrefix(C_CLString& path, const char* prefix) {
    if (prefix == nullptr || *prefix == '\0') {
        return false;
    }
    size_t n = std::strlen(prefix);
    if (path.size() < n || ComparePathPrefix(path.c_str(), prefix, static_cast<int>(n)) != 0) {
        return false;
    }
    // A prefix that ends in a separator already stops at a component boundary, so no further test
    // is needed.
    if (IsSep(prefix[n - 1])) {
        path.erase(0, n);
        return true;
    }
    if (path.size() == n) {
        path.clear();
        return true;
    }
    if (!IsSep(path[n])) {
        return false;  // "abc" is not a prefix of "abcd/x"
    }
    path.erase(0, n + 1);
    return true;
}

int ComparePathPrefix(const char* a, const char* b, int n) {
    if (n == 0 || a == b) {
        return 0;
    }
    // A null or empty a gives -1 even when b is empty too, unless the first test has already found
    // the pointers equal or n zero.
    if (a == nullptr || *a == '\0' || b == nullptr || *b == '\0') {
        return a == nullptr || *a == '\0' ? -1 : 1;
    }
    for (int i = 0; n < 0 || i < n; ++i) {
        // toupper is defined only for unsigned char values and EOF, so a plain negative char must
        // be converted first.
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca == '\\') {
            ca = '/';
        }
        if (cb == '\\') {
            cb = '/';
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // Both texts end here together. Without this stop a negative or large n would run past the
        // terminators; a text that ends earlier than the other has already returned above as a
        // difference.
        if (ca == '\0') {
            break;
        }
    }
    return 0;
}

// A path that starts with a separator gives the empty text, as does null.
C_CLString GetFirstPathComponent(const char* path) {
    std::string out;
    for (const char* p = path; p != nullptr && *p != '\0' && !IsSep(*p); ++p) {
        out += *p;
    }
    return C_CLString(out);
}

const char* FindFileName(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (IsSep(*p)) {
            name = p + 1;
        }
    }
    return name;
}

C_CLString GetFileTitle(const char* path) {
    std::string name = FindFileName(path) != nullptr ? FindFileName(path) : "";
    // Only the last dot counts: "archive.tar.gz" gives "archive.tar", and ".profile" gives the
    // empty text.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return C_CLString(name);
}

C_CLString GetFolderPart(const char* path) {
    const char* name = FindFileName(path);
    // The order matters: name - 1 is formed only once name is known to lie behind path. "x" and
    // "/x" both give the empty text, "/a/x" gives "/a".
    if (name == nullptr || name == path || name - 1 == path) {
        return C_CLString();
    }
    return C_CLString(std::string(path, name - 1));
}

const char* FindFileExtension(const char* path) {
    const char* name = FindFileName(path);
    if (name == nullptr) {
        return nullptr;
    }
    // Searching from the file name on keeps a dot in a folder name out: "a.b/c" has no extension.
    // The result points into the caller's text and is valid only as long as that is.
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot + 1 : name + std::strlen(name);
}

const char* FindFileExtension(const char* path, char* buffer, size_t size) {
    if (buffer != nullptr && size != 0) {
        buffer[0] = '\0';
        const C_CLString longForm = GetLongPathForm(path);
        const char* extension = FindFileExtension(longForm.c_str());
        // One byte is reserved for the terminator: with size 4, "html" is stored as "htm".
        const size_t length = std::min(std::strlen(extension), size - 1);
        std::memcpy(buffer, extension, length);
        buffer[length] = '\0';
    }
    // Searches the caller's path again, because the pointer found above leads into longForm, which
    // no longer exists here.
    return FindFileExtension(path);
}

// The old extension goes only if its dot lies in the file name: "/a.b/c" with "txt" becomes
// "/a.b/c.txt". ext may start with a dot or not; null or empty just removes the extension.
void ChangeExtension(C_CLString& path, const char* ext) {
    size_t nameStart = static_cast<size_t>(FindFileName(path.c_str()) - path.c_str());
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) {
        path.erase(dot);
    }
    if (ext != nullptr && *ext == '.') {
        ++ext;
    }
    if (ext != nullptr && *ext != '\0') {
        path += '.';
        path += ext;
    }
}

// Keeps a root and the name and puts "..." in place of the folders between. With maxLength 24,
// "/usr/local/share/doc/readme.txt" (31 characters) has the root "/usr" and becomes
// "/usr/.../doc/readme.txt" (23). Every result is shorter than the input, so it fits the caller's
// buffer.
void CompactPath(char* path, int maxLength, bool keepName) {
    if (path == nullptr) {
        return;
    }
    const std::string text = path;
    const size_t max = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
    if (text.size() <= max) {
        return;
    }
    const size_t nameStart = static_cast<size_t>(FindFileName(path) - path);
    const std::string name = text.substr(nameStart);
    std::string out;
    // A name that is too long by itself is either kept whole, beyond maxLength, or given up for
    // the empty text, as keepName says.
    if (name.size() > max) {
        out = keepName ? name : "";
    } else {
        // The root: a network server, then the first component below it.
        size_t root = 0;
        if (text.size() >= 2 && IsSep(text[0]) && IsSep(text[1])) {
            root = 2;
            while (root < text.size() && !IsSep(text[root])) {
                ++root;
            }
        }
        // Extends the root by one component, which for a network path is the one after the server.
        // The test against nameStart keeps the file name from being taken for it.
        if (nameStart > 3 + 1) {
            size_t next = root;
            while (next < text.size() && IsSep(text[next])) {
                ++next;
            }
            while (next < text.size() && !IsSep(text[next])) {
                ++next;
            }
            if (next < nameStart) {
                root = next;
            }
        }
        // The shortest form needs the root, a separator, "...", another separator and the name,
        // hence root + 5 + name. If that does not fit, or no folder lies between root and name,
        // the name stands alone.
        if (root + 5 + name.size() > max || root + 1 >= nameStart) {
            out = name;
        } else {
            const char sep = text[nameStart - 1];
            // Drop components after the root until the tail fits; the last
            // candidate (separator and name) always does.
            size_t tail = nameStart - 1;
            // Goes from left to right, so the first tail that fits keeps the most folders. The 4
            // stands for the separator and "..."; the tail brings its own separator. In the
            // example above, position 10 needs 8 + 21 = 29 and fails, position 16 needs 8 + 15 =
            // 23 and is taken.
            for (size_t p = root + 1; p < nameStart; ++p) {
                if (IsSep(text[p]) && root + 4 + (text.size() - p) <= max) {
                    tail = p;
                    break;
                }
            }
            out = text.substr(0, root) + sep + "..." + text.substr(tail);
        }
    }
    std::memcpy(path, out.c_str(), out.size() + 1);
}

bool IsValidPath(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    const int savedErrno = errno;
    const uint32_t savedLast = GetThreadLastError();
    struct stat st {};
    bool valid = stat(Native(path).c_str(), &st) == 0;
    // Only a missing entry is forgiven. Other failures, such as a denied search or a name that is
    // too long, leave the path invalid.
    if (!valid && (errno == ENOENT || errno == ENOTDIR)) {
        valid = !GetFullPath(path).empty();
    }
    SetThreadLastError(savedLast);
    errno = savedErrno;
    return valid;
}

bool IsValidFileName(const char* name) {
    return name != nullptr && *name != '\0' && std::strpbrk(name, "\\/:*?\"<>|") == nullptr;
}

bool PathExists(const char* path) {
    struct stat st {};
    // stat follows links, so a link whose target is missing counts as not existing.
    return path != nullptr && *path != '\0' && stat(Native(path).c_str(), &st) == 0;
}

bool FolderExists(const char* path) {
    struct stat st {};
    return path != nullptr && *path != '\0' && stat((Native(path) + "/").c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool TruncateFile(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    // Without O_CREAT a missing file is an error and is not created; O_NOFOLLOW makes the open
    // fail when the last name is a link.
    return base::ScopedFd(open(Native(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW)).Valid();
}

bool TruncateHandle(int fd) {
    // Also serves as the test for a descriptor that cannot seek, such as a pipe, which fails here
    // with nothing changed.
    const off_t old = lseek(fd, 0, SEEK_CUR);
    if (old < 0) {
        return false;
    }
    // ftruncate does not move the position, so it is set to 0 as well; otherwise the next write
    // would leave a gap of zero bytes at the start.
    if (lseek(fd, 0, SEEK_SET) == 0 && ftruncate(fd, 0) == 0) {
        return true;
    }
    lseek(fd, old, SEEK_SET);
    return false;
}

uint32_t GetFileAttributes(const char* path) {
    struct stat st {};
    if (path == nullptr || *path == '\0' || stat(Native(path).c_str(), &st) != 0) {
        return 0xFFFFFFFFu;
    }
    uint32_t attributes = 0;
    // Looks at the owner's permission bit, not at whether the calling process could write the
    // file.
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= kFileAttributeReadOnly;
    }
    if (*FindFileName(path) == '.') {
        attributes |= kFileAttributeHidden;
    }
    return attributes;
}

bool ChangeFileAttributes(const char* path, uint32_t clear, uint32_t set) {
    const uint32_t old = GetFileAttributes(path);
    if (old == 0xFFFFFFFFu) {
        return false;
    }
    // clear is applied last, so it wins for a bit given in both masks.
    const uint32_t wanted = (old | set) & ~clear;
    // Only the read-only bit reaches the file system. When it does not change, the call succeeds
    // without touching the permissions, whatever was asked for the hidden bit.
    if ((wanted & kFileAttributeReadOnly) == (old & kFileAttributeReadOnly)) {
        return true;
    }
    const std::string native = Native(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) {
        return false;
    }
    // Not a full round trip: 0666 becomes 0444 when set and 0644 when cleared, because only the
    // owner gets write permission back.
    const mode_t mode = (wanted & kFileAttributeReadOnly) != 0 ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                               : (st.st_mode | S_IWUSR);
    // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits
    // that chmod takes.
    return chmod(native.c_str(), mode & 07777) == 0;
}

namespace {

platform::SystemTime LocalTimeOf(int64_t seconds, uint32_t nanoseconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    // Nanoseconds are cut, not rounded, to milliseconds: 999999999 gives 999, so the value never
    // reaches 1000.
    return platform::SystemTimeFromTm(local, static_cast<uint16_t>(nanoseconds / 1000000));
}

void ZeroTimes(platform::SystemTime* created, platform::SystemTime* accessed, platform::SystemTime* written) {
    for (platform::SystemTime* out : {created, accessed, written}) {
        if (out != nullptr) {
            *out = platform::SystemTime();
        }
    }
}

bool FileTimesOf(int dirfd, const char* path, int flags, platform::SystemTime* created,
                 platform::SystemTime* accessed, platform::SystemTime* written) {
    ZeroTimes(created, accessed, written);
    struct statx st {};
    if (!platform::FileStatusAt(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, st)) {
        SetThreadLastError(static_cast<uint32_t>(errno));
        return false;
    }
    if (created != nullptr) {
        // Not every file system records a birth time. The returned mask tells whether the field
        // was filled in; if not, the last write time stands in.
        const bool born = (st.stx_mask & STATX_BTIME) != 0;
        *created = born ? LocalTimeOf(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                        : LocalTimeOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    }
    if (accessed != nullptr) {
        *accessed = LocalTimeOf(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    }
    if (written != nullptr) {
        *written = LocalTimeOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    }
    return true;
}

}  // namespace

bool GetFileTimes(const char* path, platform::SystemTime* created, platform::SystemTime* accessed,
                  platform::SystemTime* written) {
    if (path == nullptr || *path == '\0') {
        ZeroTimes(created, accessed, written);
        SetThreadLastError(kQVResultInvalidArg);
        return false;
    }
    return FileTimesOf(AT_FDCWD, Native(path).c_str(), 0, created, accessed, written);
}

bool GetFileTimes(int fd, platform::SystemTime* created, platform::SystemTime* accessed,
                  platform::SystemTime* written) {
    // The empty path with AT_EMPTY_PATH makes the query apply to the descriptor itself.
    return FileTimesOf(fd, "", AT_EMPTY_PATH, created, accessed, written);
}

bool CreateFolder(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    const std::string native = Native(path);
    if (mkdir(native.c_str(), 0777) == 0) {
        return true;
    }
    struct stat st {};
    // EEXIST is also reported for a file of that name, so the entry must prove to be a folder.
    // errno is tested first because stat may overwrite it.
    return errno == EEXIST && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const char* path) {
    std::string native = Native(path);
    while (!native.empty() && (native.back() == ' ' || native.back() == '/')) {
        native.pop_back();
    }
    if (native.empty()) {
        return false;
    }
    // The added separator lets the loop treat the last folder like the others: "/a/b" becomes
    // "/a/b/", and "/a" and then "/a/b" are created. The search starts at 1 to pass over a leading
    // root separator. Folders made before a failure remain.
    native += '/';
    for (size_t pos = native.find('/', 1); pos != std::string::npos; pos = native.find('/', pos + 1)) {
        if (!CreateFolder(native.substr(0, pos).c_str())) {
            return false;
        }
    }
    return true;
}

namespace {

// What DeleteFolderTree and EmptyFolder keep, at every level: each entry whose name starts with '.'.
bool IsDotEntry(const std::string& name) {
    return name[0] == '.';
}

}  // namespace

bool DeleteFolderTree(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    // The trailing separator has to go so that the last name itself is examined; with it, the
    // system would follow a link of that name.
    const std::string folder = WithoutTrailingSep(Native(path));
    if (platform::EndsInDotName(folder)) {
        return false;
    }
    // O_PATH gives a descriptor that serves only to locate entries, so the parent need not be
    // readable. The folder is then named relative to it.
    const base::ScopedFd parent(open(platform::FolderOf(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return parent.Valid() &&
           platform::RemoveFolderKeeping(parent.Get(), platform::NameOf(folder), IsDotEntry);
}

bool EmptyFolder(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    const std::string folder = WithoutTrailingSep(Native(path));
    if (platform::EndsInDotName(folder)) {
        return false;
    }
    // O_NOFOLLOW with O_DIRECTORY accepts only a real folder as the last name, so a link to a
    // folder fails here and its target is left alone.
    const base::ScopedFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.Valid() && platform::RemoveFolderContentsKeeping(fd.Get(), IsDotEntry);
}

}  // namespace foundation::rt
