/*
 * Turns a CXmlTag tree into lines of text and saves such a text over a file. WriteXmlTree and
 * WriteXmlTreeToString wrap their destination in a LineSink and share WriteLines, which checks the
 * whole tree before the first line goes out and then lets WriteTag walk it recursively.
 * SaveXmlTree has the lines written through the typed archive into a temporary file, reads the
 * finished bytes back and passes them to platform::SaveFile for the target. Results travel back as
 * codes, and the first one that is not kQVResultOk ends the writing.
 */
#include "foundation/xml/XmlTagWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "foundation/archive/FileArchiveImpl.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/xml/XmlTagParser.h"
#include "platform/SafeSave.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/ScopedFd.h"

namespace foundation {

namespace {

using LineSink = std::function<uint32_t(const std::string& line)>;

// Bytes from 0x80 up pass, so multi-byte text is taken without a look at its sequences. The
// parameter is unsigned because a plain char may be negative there; callers cast before the call.
bool IsPrintable(unsigned char c) {
    return c >= 0x80 || (c >= 0x20 && c <= 0x7E);
}

// A blank counts as a name character, so the name checks that cannot take one look for it
// themselves.
bool IsNameChar(unsigned char c) {
    return IsPrintable(c) && std::strchr("<>/\\!?", c) == nullptr;
}

// The letter that stands for a control character after a backslash, or 0.
char EscapeLetterOf(char c) {
    // NUL gives the digit '0' (0x30), which differs from the 0 that means no letter; Escaped and
    // IsReadableText both rely on that difference.
    switch (c) {
        case '\0':
            return '0';
        case '\a':
            return 'a';
        case '\b':
            return 'b';
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\v':
            return 'v';
        case '\f':
            return 'f';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

// The backslash has to be escaped too, or the reader would take it as the start of an escape. The
// four bytes a, quote, b, TAB come out as the six characters a\"b\t.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '"' || c == '?' || c == '\\') {
            out += '\\';
            out += c;
        } else if (const char letter = EscapeLetterOf(c)) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
    return out;
}

// A name the reader takes back as it is: a tag name starts with a name character and holds only
// name characters, with no blank at its end.
bool IsReadableTagName(const std::string& name) {
    // The test for empty comes first because back() on an empty string is undefined.
    if (name.empty() || name.size() > kMaxXmlNameLength || name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A value name holds printable characters but no '=', and neither starts like a tag nor begins or
// ends with a blank.
bool IsReadableValueName(const std::string& name) {
    if (name.empty() || name.size() > kMaxXmlNameLength || name.front() == ' ' || name.front() == '<' ||
        name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        if (!IsPrintable(static_cast<unsigned char>(c)) || c == '=') {
            return false;
        }
    }
    return true;
}

// The bound is on the text before escaping: a value of line feeds alone at the limit is accepted
// and yields twice as many bytes in its line. A control character without an escape letter, such
// as 0x01, makes the text unreadable.
bool IsReadableText(const std::string& text) {
    if (text.size() > kMaxXmlValueLength) {
        return false;
    }
    for (const char c : text) {
        if (!IsPrintable(static_cast<unsigned char>(c)) && EscapeLetterOf(c) == 0) {
            return false;
        }
    }
    return true;
}

// Meant for text that is written without escapes, so even a TAB or a line feed, which a value
// could carry, is refused here.
bool IsPlainLine(const std::string& text) {
    for (const char c : text) {
        if (!IsPrintable(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Whether the reader would take the tree back as it is; elements count against the depth bound.
bool IsReadable(const CXmlTag& tag, unsigned depth) {
    switch (tag.GetKind()) {
        case CXmlTag::kElement:
            // The top element has depth 0, so elements at depths 0 to 255 pass, which makes 256
            // open at once, and one at depth 256 is refused. Values, comments and instructions do
            // not count.
            if (depth >= kMaxXmlDepth || !IsReadableTagName(tag.Name())) {
                return false;
            }
            for (const auto& child : tag.Children()) {
                if (!IsReadable(*child, depth + 1)) {
                    return false;
                }
            }
            return true;
        case CXmlTag::kValue:
            return IsReadableValueName(tag.Name()) && IsReadableText(tag.Text());
        case CXmlTag::kInstruction:
            // WriteTag puts one blank between name and text, so a blank inside the name would move
            // the border: name "a b" with text "c" gives the same line as name "a" with text "b
            // c". A "?>" in the text would end the instruction early.
            return IsReadableTagName(tag.Name()) && tag.Name().find(' ') == std::string::npos &&
                   IsPlainLine(tag.Text()) && tag.Text().find("?>") == std::string::npos;
        case CXmlTag::kComment:
            return IsPlainLine(tag.Text()) && tag.Text().find("--") == std::string::npos;
    }
    // Reached only for a kind outside the four cases; such a node is refused.
    return false;
}

// Expects a tree that IsReadable has accepted: names are written unescaped, and the depth bound
// also limits this recursion. The closing tag goes out only when the opening tag and every child
// were written.
uint32_t WriteTag(const CXmlTag& tag, unsigned depth, const LineSink& sink) {
    const std::string indent(depth, '\t');
    switch (tag.GetKind()) {
        case CXmlTag::kElement: {
            uint32_t result = sink(indent + "<" + tag.Name() + ">\r\n");
            for (size_t i = 0; result == kQVResultOk && i < tag.Children().size(); ++i) {
                result = WriteTag(*tag.Children()[i], depth + 1, sink);
            }
            return result == kQVResultOk ? sink(indent + "</" + tag.Name() + ">\r\n") : result;
        }
        case CXmlTag::kValue:
            return sink(indent + tag.Name() + "=\"" + Escaped(tag.Text()) + "\"\r\n");
        case CXmlTag::kInstruction:
            return sink(indent + "<?" + tag.Name() + " " + tag.Text() + " ?>\r\n");
        case CXmlTag::kComment:
            return sink(indent + "<!-- " + tag.Text() + " -->\r\n");
    }
    return kQVResultInvalidArg;
}

// The check runs over the full tree first, so a bad node deep inside is refused before the sink
// has seen a line, the declaration included.
uint32_t WriteLines(const CXmlTag& tag, uint32_t encoding, bool declaration, const LineSink& sink) {
    if (!IsReadable(tag, 0)) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    // Building the lines, and appending them in WriteXmlTreeToString, can run out of memory; this
    // turns the exception into a result code for the callers.
    try {
        if (declaration) {
            const uint32_t result = sink(std::string("<?xml version=\"1.0\" encoding=\"") +
                                         XmlEncodingName(encoding) + "\"?>\r\n");
            if (result != kQVResultOk) {
                return result;
            }
        }
        return WriteTag(tag, 0, sink);
    } catch (const std::bad_alloc&) {
        return kQVResultOutOfMemory;
    }
}

// The returned pointer is used rather than the buffer, because this form of strerror_r may answer
// with a fixed text and leave the buffer alone. The string copies it before the buffer goes out of
// scope.
std::string SystemText(int error) {
    char buffer[256] = {};
    return strerror_r(error, buffer, sizeof(buffer));
}

bool SyncToDisk(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The outcome is kept in a variable so that the descriptor is closed whether or not the sync
    // worked.
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Writes the tree into the new, empty file temp through the archive; the result of the writing.
uint32_t WriteFile(const CXmlTag& tag, const std::string& temp, uint32_t encoding, bool declaration) {
    IQVFileArchive* archive = OpenFileArchive(temp.c_str(), kArchiveWrite, 0, encoding);
    // An archive that cannot be opened may leave no last error; the fallback keeps that failure
    // from being returned as 0, which would read as success.
    if (archive == nullptr) {
        return GetThreadLastError() != 0 ? GetThreadLastError() : kQVResultCannotOpenFile;
    }
    IStreamOut* stream = nullptr;
    uint32_t result = archive->GetStreamOut(&stream);
    if (result == kQVResultOk) {
        result = WriteXmlTree(tag, stream, encoding, declaration);
        stream->Release();
    }
    // The last bytes must reach the file before it can replace anything.
    const uint32_t flushed = archive->Flush();
    archive->Release();
    // The first failure wins: a flush error is reported only if the writing itself went well.
    if (result == kQVResultOk && flushed != kQVResultOk) {
        result = flushed;
    }
    // Synced after the archive has been flushed and released, by opening the file again under its
    // name.
    if (result == kQVResultOk && !SyncToDisk(temp, O_RDONLY)) {
        result = kQVResultReadWriteFailed;
    }
    return result;
}

}  // namespace

const char* XmlEncodingName(uint32_t encoding) {
    switch (encoding) {
        case 2:
            return "UTF-16";
        case 3:
            return "UnicodeBig";
        case 4:
            return "UTF-7";
        case 5:
            return "UTF-8";
        default:
            return "ISO-8859-2";
    }
}

// The stream is borrowed and not released here. Passing c_str() loses nothing, as a NUL in a value
// has become \0 by then and one anywhere else is refused.
uint32_t WriteXmlTree(const CXmlTag& tag, IStreamOut* stream, uint32_t encoding, bool declaration) {
    if (stream == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    return WriteLines(tag, encoding, declaration,
                      [stream](const std::string& line) { return stream->WriteString(line.c_str()); });
}

// The encoding only chooses the name in the declaration; the bytes of the tree are appended
// unconverted. What out held before stays in front, and a refused tree leaves it unchanged.
uint32_t WriteXmlTreeToString(const CXmlTag& tag, std::string& out, uint32_t encoding, bool declaration) {
    return WriteLines(tag, encoding, declaration, [&out](const std::string& line) {
        out += line;
        return kQVResultOk;
    });
}

uint32_t SaveXmlTree(const CXmlTag& tag, const char* path, uint32_t encoding, bool declaration) {
    if (path == nullptr || *path == '\0' || tag.Name().empty()) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    // WriteLines checks again later, but doing it here refuses the tree before any file is made.
    if (!IsReadable(tag, 0)) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    const std::string target = ResolveLinkTarget(ToNativePath(path));
    // The archive writes into a new file of the private folder; the safe save then puts the whole
    // document in the target's place, so that nothing of a failed or killed save is left beside it.
    GUID id;
    CreateGuid(&id);
    const std::string temp = platform::TempPath(std::string(GuidToString(id).c_str()) + ".temp");
    // O_EXCL makes a name that already exists a failure instead of writing into that file, and
    // 0600 limits access to the owner. An empty temporary path takes the same failure branch
    // through -1.
    base::ScopedFd made(
        temp.empty() ? -1 : open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.Valid()) {
        SetThreadLastError(kQVResultCannotOpenFile);
        return kQVResultCannotOpenFile;
    }
    // The descriptor served to create the file; WriteFile opens it again by name.
    made.Reset();
    uint32_t result = WriteFile(tag, temp, encoding, declaration);
    std::vector<uint8_t> document;
    // The bytes are taken as the archive left them, so the target gets exactly what was written to
    // the temporary file.
    if (result == kQVResultOk && platform::ReadBinaryFile(temp, document) != platform::ReadStatus::Ok) {
        result = kQVResultReadWriteFailed;
    }
    // Up to this point the target has not been touched, so removing the temporary file is all the
    // cleanup needed.
    if (result != kQVResultOk) {
        unlink(temp.c_str());
        return result;
    }
    // A target that is read-only is not replaced, as a read-only file on other systems is not.
    int error = 0;
    struct stat existing {};
    // A target that cannot be examined, for instance because it does not exist yet, goes on to the
    // save. The mode bits are tested besides access() because the superuser passes access() even
    // on a file without write permission.
    if (stat(target.c_str(), &existing) == 0 &&
        (S_ISDIR(existing.st_mode) || (existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
        error = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
    } else if (!platform::SaveFile(target, document.data(), document.size(), {}, nullptr, &error)) {
        // The code below decides by error alone, so a failed save that gave no number must still
        // become non-zero.
        error = error != 0 ? error : EIO;
    }
    // Done on success and on failure alike; error is already stored, so whatever unlink does to
    // errno has no effect on the message.
    unlink(temp.c_str());
    if (error != 0) {
        SetErrorInfoFormat("XML Parser", "Failed to rename file from '%s' to '%s'! %s", temp.c_str(), path,
                           SystemText(error).c_str());
        SetThreadLastError(kQVResultReadWriteFailed);
        return kQVResultReadWriteFailed;
    }
    return kQVResultOk;
}

}  // namespace foundation
