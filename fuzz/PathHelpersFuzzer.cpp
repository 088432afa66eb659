// The path texts of the common library and the run-time layer (no file-system access): any texts
// in, bounded results out. Splitting a path and joining its parts gives it back, a joined name is
// found again, and resolving a path twice changes nothing the second time.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common/PathHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace foundation;

bool HasSeparator(const std::string& s) {
    return s.find_first_of("\\/") != std::string::npos;
}

// The helpers that work on C texts and caller-owned buffers. The size comes from one input byte,
// so it ranges from 0 to 255 and is often too small for the path.
void CTextPaths(const std::string& path, size_t size) {
    const char* name = GetFileNamePart(path.c_str());
    FW_FUZZ_CHECK(
        name >= path.c_str() && name <= path.c_str() + path.size() && std::strpbrk(name, "\\/") == nullptr,
        "the name part is no name");
    // One byte more than the helpers are told about, as a guard: with size 5 the buffer has 6
    // bytes, and out[5] must still be 0x7F after each call.
    std::vector<char> out(size + 1, 0x7F);
    // Size 0 is left out because no text, not even an empty one, has a length below 0.
    if (size > 0) {
        GetExtensionText(path.c_str(), out.data(), size);
        FW_FUZZ_CHECK(out[size] == 0x7F && std::strlen(out.data()) < size,
                      "GetExtensionText overran its buffer");
        GetFolderText(path.c_str(), out.data(), size);
        FW_FUZZ_CHECK(out[size] == 0x7F && std::strlen(out.data()) < size,
                      "GetFolderText overran its buffer");
    }
    char drive[8], folder[kMaxPath], file[kMaxPath], extension[kMaxPath];
    // Only a split that returns 0 is held to the round trip; after another result the parts are
    // not looked at.
    if (SplitPath(path.c_str(), drive, sizeof drive, folder, sizeof folder, file, sizeof file, extension,
                  sizeof extension) == 0) {
        // Nothing is put between the parts, so each separator and the extension's dot must be
        // inside one of them.
        FW_FUZZ_CHECK(std::string(drive) + folder + file + extension == path,
                      "the split parts do not give the path back: " + fwfuzz::Printable(path));
    }
    // A part that does not fit, and parts that are skipped.
    SplitPath(path.c_str(), nullptr, 0, folder, 1 + size % 8, nullptr, 0, extension, 1 + size % 4);
    HasDrivePrefix(path.c_str());
}

// The helpers that work on string objects. Calls whose result is dropped are there only to run on
// arbitrary text; the others are tied together by round trips.
void StringPaths(const C_CLString& path, const C_CLString& other) {
    const C_CLString name = GetFileNameFromPath(path);
    FW_FUZZ_CHECK(!HasSeparator(name), "a file name holds a separator");
    // The sum adds no separator, and the name was just shown to hold none, so the folder text must
    // bring the last separator itself.
    if (FindLastSlash(path) >= 0) {
        FW_FUZZ_CHECK(GetFolderFromPath(path, true) + name == path,
                      "folder and name do not give the path back: " + fwfuzz::Printable(path));
    }
    // Unlike the folder check, this one inserts the dot, so the two parts together must be one
    // character shorter than the path.
    if (FindExtensionDot(path) >= 0) {
        FW_FUZZ_CHECK(RemoveFileExtension(path) + "." + GetFileExtension(path) == path,
                      "path and extension do not give the path back: " + fwfuzz::Printable(path));
    }
    GetFileNameWithoutExt(path);
    GetFolderFromPath(path, false);
    HasRelativeComponent(path);
    // A separator in the second text would break the check by design: "a/b" could never come back
    // as a file name, since a file name holds no separator.
    if (!other.empty() && !HasSeparator(other)) {
        FW_FUZZ_CHECK(GetFileNameFromPath(JoinPath(path, other)) == other || path.empty(),
                      "a joined name is not found again: " + fwfuzz::Printable(path) + " + " +
                          fwfuzz::Printable(other));
    }
    // The length is tested first, because size() - 4 would wrap around for a shorter text and
    // compare would throw.
    const C_CLString replaced = ReplaceExtension(path, ".bin");
    FW_FUZZ_CHECK(replaced.size() >= 4 && replaced.compare(replaced.size() - 4, 4, ".bin") == 0,
                  "a replaced extension is missing");
    ReplaceExtension(path, other);
    // These helpers change their argument in place, so each gets its own copy and the next one
    // starts from the same path.
    C_CLString changed = path;
    SetFileExtension(changed, other);
    C_CLString sub = path;
    MakeSubfolderPath(sub);
    ReplaceExtensionWithRC(path);
    C_CLString relative = path;
    MakeRelativeToFolder(other, relative);
    C_CLString stripped = path;
    StripFolderPrefix(stripped, other);
    MakeUpperNameWithUnderscore(path);
    // The first and last characters serve as the two delimiters, the same one twice for a
    // one-character text. An empty text has neither, and its size() - 1 would wrap around.
    if (!other.empty()) {
        GetTextBetween(path, other[0], other[other.size() - 1]);
    }
    MakeRelativePath(path, other);
    // Texts with a colon take no part in this check. For the rest, a combined path joined to an
    // empty base must come back unchanged.
    if (path.find(':') == std::string::npos && other.find(':') == std::string::npos) {
        const C_CLString combined = CombinePath(path, other);
        FW_FUZZ_CHECK(CombinePath(C_CLString(), combined) == combined,
                      "a combined path changes when combined again: " + fwfuzz::Printable(combined));
    }
}

void RuntimePaths(const std::string& path, const std::string& other, unsigned flags, int n) {
    using namespace foundation::rt;
    const C_CLString full = GetFullPath(path.c_str());
    // An empty result is accepted without further checks.
    if (!full.empty()) {
        FW_FUZZ_CHECK(full[0] == '/', "a full path is not absolute");
        FW_FUZZ_CHECK(GetFullPath(full.c_str()) == full,
                      "resolving a full path changes it: " + fwfuzz::Printable(path) + " -> " +
                          fwfuzz::Printable(full));
    }
    MakeRelativePathTo(other.c_str(), path.c_str());
    C_CLString normalized(path);
    NormalizePath(normalized, other.c_str(), flags);
    IsDotRelativePath(path.c_str());
    C_CLString prefixed(path);
    StripPathPrefix(prefixed, other.c_str());
    // The count n starts at -16, so negative values are tried as well.
    ComparePathPrefix(path.c_str(), other.c_str(), n);
    GetFirstPathComponent(path.c_str());
    FindFileName(path.c_str());
    GetFileTitle(path.c_str());
    GetFolderPart(path.c_str());
    FindFileExtension(path.c_str());
    C_CLString extension(path);
    ChangeExtension(extension, other.c_str());
    // The text is shortened inside the string's own buffer, which leaves size() as it was. The new
    // length must therefore be taken up to the NUL with strlen.
    std::string compact = path;
    CompactPath(compact.data(), n, (flags & 1) != 0);
    FW_FUZZ_CHECK(std::strlen(compact.c_str()) <= path.size(), "CompactPath made the path longer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    // Going through c_str() ends both texts at their first NUL. Otherwise the C helpers would see
    // a shorter path than the one their results are compared with.
    const std::string path = in.Text(300).c_str();
    const std::string other = in.Text(80).c_str();
    // One byte steers three things: 37 gives a buffer size of 37, flags of 37 with the lowest bit
    // set, and a count of 21.
    const uint8_t extra = in.Byte();
    CTextPaths(path, extra);
    StringPaths(C_CLString(path), C_CLString(other));
    RuntimePaths(path, other, extra, static_cast<int>(extra) - 16);
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    const struct {
        const char* path;
        const char* other;
    } cases[] = {
        {"C:\\Program Files\\Fusewright\\DeviceInfo\\ZT100.ini", "ZT100.bin"},
        {"/home/user/projects/../image.hdb", "/home/user"},
        {"..\\firmware\\.\\boot.bin", "..\\data"},
        {"name.tar.gz", ".zip"},
        {"\\\\server\\share\\folder\\file.txt", "\\\\server\\share"},
        {"./relative/./path/", "/base"},
        {"noextension", ""},
    };
    std::vector<std::string> seeds;
    uint8_t extra = 0;
    for (const auto& c : cases) {
        // The limits 300 and 80 must match those of the reader above. The extra byte grows by 37
        // per seed and wraps in the last one: 7 * 37 = 259 becomes 3, which gives a count of -13.
        seeds.push_back(fwfuzz::SeedWriter().Text(c.path, 300).Text(c.other, 80).Byte(extra += 37).str());
    }
    return seeds;
}
