/*
 * Takes path strings apart, joins them and rewrites them as plain text; only RenameFileExtension
 * touches the file system. One group works on C strings and fills buffers that the caller
 * supplies, the other takes and returns C_CLString. The string group rests on FindLastSlash and
 * FindExtensionDot, whose -1 for "none" each caller turns into its own fallback. Both '\' and '/'
 * are understood on input, while separators added here are '\', so a result has to pass through
 * ToNativePath before the system sees it. No state is kept between calls.
 */
#include "foundation/common/PathHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/AsciiCase.h"

namespace foundation {
namespace {

constexpr const char* kSeparators = "\\/";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of(kSeparators);
}

// Copies text into out when it fits with its terminator; otherwise out becomes empty.
void CopyIfFits(const char* text, size_t length, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0)
        return;
    // Equality fails too, because the terminator needs a byte: 4 characters need an outSize of 5.
    // A text that is too long is never cut, so a caller cannot mistake a shortened path for a real
    // one.
    if (length >= outSize) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The longest path accepted has kMaxPath - 1 characters, which leaves room for a terminator in a
// buffer of kMaxPath.
bool Refused(const char* path) {
    return path == nullptr || std::strlen(path) >= kMaxPath;
}

// A "." or ".." component starting at index start (the character behind a separator): its length
// (1 or 2), or 0 when the component is something else.
size_t DotComponentLength(const std::string& text, size_t start) {
    size_t n = 0;
    // Counting goes on to a third dot so that a name such as "..." is told apart from ".." and
    // gives 0. A start at the end of the text also gives 0.
    while (start + n < text.size() && text[start + n] == '.' && n < 3)
        ++n;
    if (n == 0 || n > 2)
        return 0;
    if (start + n < text.size() && !IsSeparator(text[start + n]))
        return 0;
    return n;
}

// Drops "." components and removes each ".." with the component before it, from the front.
void RemoveDotComponents(std::string& text) {
    bool changed = false;
    size_t pos = 0;
    for (;;) {
        // Each round looks at the component behind the separator at i. After a removal pos goes
        // back to a separator that is still in the text, so the component that moved up is tested
        // as well. In "a\b\..\..\c" the first removal leaves "a\..\c", and the second round then
        // takes out "a" and leaves "c".
        size_t i = text.find_first_of(kSeparators, pos);
        if (i == std::string::npos)
            break;
        const size_t dots = DotComponentLength(text, i + 1);
        if (dots == 0) {
            pos = i + 1;
            continue;
        }
        changed = true;
        // Inside the text the separator in front of the removed part stays and the one behind it
        // goes; at the end of the text the separator in front goes.
        const bool atEnd = i + 1 + dots == text.size();
        if (dots == 1) {
            text.erase(atEnd ? i : i + 1, 2);
            pos = i;
            continue;
        }
        const size_t previous = i == 0 ? std::string::npos : text.find_last_of(kSeparators, i - 1);
        const size_t compStart = previous == std::string::npos ? 0 : previous + 1;
        const std::string component = text.substr(compStart, i - compStart);
        // An empty component means the separator is the root, and one ending in ':' is a drive.
        // Neither may be removed, so only the ".." goes: "C:\..\a" becomes "C:\a".
        if (component.empty() || component.back() == ':') {
            text.erase(atEnd ? i : i + 1, 3);  // at the root: nothing above it
            pos = i;
        } else if (component == "..") {
            pos = i + 3;  // a leading ".." that cannot be resolved stays
        } else if (atEnd) {
            // Cuts from the separator in front of the component, so "a\b\.." becomes "a" with no
            // separator left at its end.
            text.erase(previous == std::string::npos ? 0 : previous);
            pos = 0;
        } else {
            // Removes the component, its separator, the ".." and the separator behind that. In
            // "a\b\..\c", i is 3 and compStart is 2, so 5 characters go and "a\c" stays.
            text.erase(compStart, i + 4 - compStart);
            pos = compStart == 0 ? 0 : compStart - 1;
        }
    }
    // A path that cancels itself out, such as "a\..", means the current folder and becomes "."; a
    // text that was empty from the start stays empty.
    if (changed && text.empty())
        text.assign(1, '.');
}

// Cuts at ':' as well as at separators and drops empty pieces, so "C:\a\\b" gives "C", "a", "b".
// Whether the path began with a separator is lost.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(":\\/", start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::string ToNativePath(const char* path) {
    // The explicit std::string picks the other overload; a null path becomes an empty one.
    return ToNativePath(std::string(path ? path : ""));
}

std::string ToNativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool HasDrivePrefix(const char* path) {
    // The tests run from left to right, so path[1] is read only once path[0] is known not to be
    // the terminator.
    return path != nullptr && path[0] != '\0' && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The result points into path and lives only as long as it does. A path ending in a separator
// gives the empty string at its terminator, not null.
const char* GetFileNamePart(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (IsSeparator(*p))
            name = p + 1;
    }
    return name;
}

void GetExtensionText(const char* path, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0)
        return;
    out[0] = '\0';
    if (Refused(path))
        return;
    const char* dot = std::strrchr(path, '.');
    // A separator behind the last dot means that the dot belongs to a folder name, as in "a.b\c",
    // which has no extension.
    if (dot == nullptr || std::strpbrk(dot, kSeparators) != nullptr)
        return;
    size_t length = std::strlen(dot + 1);
    // As dot points one before the extension, dot[length] is its last character. A line read with
    // its newline, "a.txt\n", therefore still gives "txt".
    if (length > 0 && dot[length] == '\n')
        --length;
    CopyIfFits(dot + 1, length, out, outSize);
}

void GetFolderText(const char* path, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0)
        return;
    out[0] = '\0';
    if (Refused(path))
        return;
    const char* name = GetFileNamePart(path);
    if (name == path)
        return;
    CopyIfFits(path, static_cast<size_t>(name - 1 - path), out, outSize);
}

// Splits into parts that join up to the input again: "C:\d\f.txt" gives the folder "C:\d\", the
// name "f" and the extension ".txt", with separator and dot kept. A part that is not wanted is
// passed as a null buffer with size 0. On failure every usable buffer is emptied and EINVAL or
// ERANGE returned.
int SplitPath(const char* path, char* drive, size_t driveSize, char* folder, size_t folderSize, char* name,
              size_t nameSize, char* extension, size_t extensionSize) {
    struct Part {
        char* buffer = nullptr;
        size_t size = 0;
        const char* text = nullptr;
        size_t length = 0;
    };
    Part parts[] = {{drive, driveSize, nullptr, 0},
                    {folder, folderSize, nullptr, 0},
                    {name, nameSize, nullptr, 0},
                    {extension, extensionSize, nullptr, 0}};
    auto fail = [&parts](int code) {
        for (const Part& part : parts) {
            if (part.buffer != nullptr && part.size > 0)
                part.buffer[0] = '\0';
        }
        return code;
    };
    for (const Part& part : parts) {
        // Buffer and size must be given together or left out together; a half-given pair is
        // refused before the path is looked at.
        if ((part.buffer == nullptr) != (part.size == 0))
            return fail(EINVAL);
    }
    if (Refused(path))
        return fail(EINVAL);

    // No drives here: the drive part stays empty and a "C:" belongs to the folder.
    const char* fileName = GetFileNamePart(path);
    const char* end = path + std::strlen(path);
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr)
        dot = end;
    // The drive's length stays 0, but its text must still be a valid pointer because CopyIfFits
    // hands it to memcpy.
    parts[0].text = path;
    parts[1].text = path;
    parts[1].length = static_cast<size_t>(fileName - path);
    parts[2].text = fileName;
    parts[2].length = static_cast<size_t>(dot - fileName);
    parts[3].text = dot;
    parts[3].length = static_cast<size_t>(end - dot);
    // All lengths are checked before the first copy, so the caller gets either every part or none.
    for (const Part& part : parts) {
        if (part.buffer != nullptr && part.length >= part.size)
            return fail(ERANGE);
    }
    for (const Part& part : parts) {
        if (part.buffer != nullptr)
            CopyIfFits(part.text, part.length, part.buffer, part.size);
    }
    return 0;
}

int FindLastSlash(const C_CLString& path) {
    const size_t index = LastSeparator(path);
    return index == std::string::npos ? -1 : static_cast<int>(index);
}

// Gives -1 when the last dot stands in a folder name. A name that starts with its only dot, such
// as ".x", counts as all extension with an empty name in front.
int FindExtensionDot(const C_CLString& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return -1;
    const size_t slash = LastSeparator(path);
    return slash != std::string::npos && slash > dot ? -1 : static_cast<int>(dot);
}

C_CLString GetFileNameFromPath(const C_CLString& path) {
    // The -1 for "no separator" becomes 0 here, which makes the whole path the name.
    return C_CLString(path.substr(static_cast<size_t>(FindLastSlash(path) + 1)));
}

C_CLString GetFileExtension(const C_CLString& path) {
    const int dot = FindExtensionDot(path);
    return dot < 0 ? C_CLString() : C_CLString(path.substr(static_cast<size_t>(dot) + 1));
}

C_CLString GetFileNameWithoutExt(const C_CLString& path) {
    const size_t start = static_cast<size_t>(FindLastSlash(path) + 1);
    const int dot = FindExtensionDot(path);
    if (dot < 0)
        return C_CLString(path.substr(start));
    return C_CLString(path.substr(start, static_cast<size_t>(dot) - start));
}

// Without an extension the result is empty, not the unchanged path; ReplaceExtension is the one
// that keeps the path in that case.
C_CLString RemoveFileExtension(const C_CLString& path) {
    const int dot = FindExtensionDot(path);
    return dot < 0 ? C_CLString() : C_CLString(path.substr(0, static_cast<size_t>(dot)));
}

// For "a\b.txt" this gives "a\" or, without the slash, "a". With withSlash a bare name gets ".\",
// so callers can always put a name straight behind the result.
C_CLString GetFolderFromPath(const C_CLString& path, bool withSlash) {
    const int slash = FindLastSlash(path);
    if (slash < 0)
        return withSlash ? C_CLString(".\\") : C_CLString();
    return C_CLString(path.substr(0, static_cast<size_t>(slash) + (withSlash ? 1 : 0)));
}

bool HasRelativeComponent(const C_CLString& path) {
    return path.find("\\.") != std::string::npos || path.find("/.") != std::string::npos;
}

C_CLString JoinPath(const C_CLString& folder, const C_CLString& name) {
    // An empty folder gives an empty result even when there is a name; the name alone is never
    // returned.
    if (folder.empty() || name.empty())
        return folder;
    const bool folderEnds = IsSeparator(folder.back());
    const bool nameStarts = IsSeparator(name.front());
    if (folderEnds && nameStarts)
        return C_CLString(folder + name.substr(1));
    if (folderEnds || nameStarts)
        return C_CLString(folder + name);
    return C_CLString(folder + "\\" + name);
}

// The extension is appended as it stands, so it must bring its own dot. A null extension just
// removes the old one.
C_CLString ReplaceExtension(const C_CLString& path, const char* extension) {
    const int dot = FindExtensionDot(path);
    C_CLString result(dot < 0 ? std::string(path) : path.substr(0, static_cast<size_t>(dot)));
    if (extension != nullptr)
        result.append(extension);
    return result;
}

C_CLString ReplaceExtension(const C_CLString& path, const C_CLString& extension) {
    return ReplaceExtension(path, extension.c_str());
}

int SetFileExtension(C_CLString& path, const C_CLString& extension) {
    if (path.empty())
        return 0;
    path = ReplaceExtension(path, extension.starts_with('.') ? extension : C_CLString("." + extension));
    return 1;
}

// Takes the extension without a dot, since the dot is added here. Returns 0 on success and -1 on
// failure, unlike SetFileExtension, where 1 is success.
int RenameFileExtension(const C_CLString& path, const C_CLString& extension) {
    const C_CLString target(GetFolderFromPath(path, true) + GetFileNameWithoutExt(path) + "." + extension);
    // rename replaces an existing target in one step and leaves it alone when the rename fails.
    return std::rename(ToNativePath(path).c_str(), ToNativePath(target).c_str()) == 0 ? 0 : -1;
}

// Puts the file into a subfolder named after it: "d\f.txt" becomes "d\f\f.txt". Only the text
// changes; no folder is made.
void MakeSubfolderPath(C_CLString& path) {
    path = C_CLString(GetFolderFromPath(path, true) + GetFileNameWithoutExt(path) + "\\" +
                      GetFileNameFromPath(path));
}

C_CLString ReplaceExtensionWithRC(const C_CLString& path) {
    const C_CLString name = GetFileNameWithoutExt(path);
    if (name.empty())
        return C_CLString();
    return C_CLString(GetFolderFromPath(path, true) + name + ".RC");
}

// The folder keeps its final separator for the comparison, so a base in "d\" does not match
// "d2\f". The match is byte for byte, in case and in kind of separator; a path that does not match
// is left alone. With the base "d\p.x", "d\s\f.c" becomes ".\s\f.c".
void MakeRelativeToFolder(const C_CLString& base, C_CLString& path) {
    const C_CLString folder = GetFolderFromPath(base, true);
    if (StartsWith(path, folder))
        path = C_CLString(".\\" + path.substr(folder.size()));
}

void StripFolderPrefix(C_CLString& path, const C_CLString& base) {
    const C_CLString folder = GetFolderFromPath(base, true);
    if (StartsWith(path, folder))
        path = C_CLString(path.substr(folder.size()));
}

// The whole base counts as a folder, its last name included: "a\b" with "..\c" gives "a\c". A
// relative part holding a ':' is taken as complete and returned without any clean-up.
C_CLString CombinePath(const C_CLString& base, const C_CLString& relative) {
    if (relative.find(':') != std::string::npos)
        return relative;
    std::string result = base;
    // An empty base gets no separator, as that would turn the relative path into one starting at
    // the root.
    if (!result.empty() && !IsSeparator(result.back()))
        result += '\\';
    result += relative;
    RemoveDotComponents(result);
    return C_CLString(std::move(result));
}

// Every component of from counts as a folder to climb out of, the last one too: from "a\b\c" to
// "a\d\e" gives "..\..\d\e". Names are compared with case, and equal paths give an empty text.
C_CLString MakeRelativePath(const C_CLString& from, const C_CLString& to) {
    const std::vector<std::string> fromParts = SplitComponents(from);
    const std::vector<std::string> toParts = SplitComponents(to);
    size_t common = 0;
    while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common])
        ++common;
    std::string result;
    for (size_t i = common; i < fromParts.size(); ++i)
        result += "..\\";
    for (size_t i = common; i < toParts.size(); ++i) {
        if (i > common)
            result += '\\';
        result += toParts[i];
    }
    return C_CLString(std::move(result));
}

C_CLString GetShortPath(const C_CLString& path) {
    return path;
}

C_CLString MakeUpperNameWithUnderscore(const C_CLString& path) {
    std::string name = GetFileNameFromPath(path);
    std::transform(name.begin(), name.end(), name.begin(), base::AsciiUpper);
    // Only the first dot is replaced: "a.b.c" becomes "A_B.C".
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name[dot] = '_';
    return C_CLString(std::move(name));
}

C_CLString GetTextBetween(const C_CLString& text, char open, char close) {
    const size_t openAt = text.find(open);
    // Without an opening character the text is taken from its beginning. The closing one is
    // searched from the beginning too, and if it comes before start the result is empty; "x(y)z"
    // gives "y".
    const size_t start = openAt == std::string::npos ? 0 : openAt + 1;
    const size_t end = text.find(close);
    if (end == std::string::npos || end < start)
        return C_CLString();
    return C_CLString(text.substr(start, end - start));
}

}  // namespace foundation
