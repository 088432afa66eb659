/*
 * Turns a file or a string in the XML dialect into a tree of CXmlTag records by recursive descent,
 * one byte at a time. Parse sets up the source, ParseTop gathers what stands at the top level, and
 * ParseChildren looks at one or two bytes to choose between a closing tag, markup to skip, a
 * nested element and a value line. Next supplies the bytes from the archive or the string and
 * keeps the position used in messages, with room for one byte pushed back. A failure travels up as
 * false and reaches the caller as null, with the reason in the thread's last error.
 */
#include "foundation/xml/XmlTagParser.h"

#include <cstring>
#include <new>

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/FileArchiveImpl.h"
#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimeText.h"
#include "foundation/xml/QVXmlFile.h"

namespace foundation {

namespace {

constexpr const char* kParserSource = "XML Parser";
constexpr size_t kPreviewCharacters = 32;

bool IsBlank(int c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Letters, digits, punctuation and space; every byte from 0x80 (a part of a character of several
// bytes) counts as printable.
bool IsPrintable(int c) {
    return c >= 0x80 || (c >= 0x20 && c <= 0x7E);
}

bool IsNameChar(int c) {
    // The printable test has to come first: strchr would match a zero byte against the end of its
    // own list.
    return IsPrintable(c) && std::strchr("<>/\\!?", c) == nullptr;
}

// The preview of a text for messages: from its second character on, at most 32 characters, and
// "..." when that many were taken.
std::string PreviewOf(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Length in bytes of the character at this place. A byte that starts no valid sequence counts
    // as one, and a sequence cut short by the end of the text stops before the terminator, so the
    // preview never reads past it.
    auto step = [](const unsigned char* at) {
        unsigned length = Utf8SequenceLength(*at);
        length = length == 0 ? 1 : length;
        unsigned taken = 1;
        while (taken < length && at[taken] != 0) {
            ++taken;
        }
        return taken;
    };
    if (*p != 0) {
        p += step(p);
    }
    std::string preview;
    size_t count = 0;
    while (*p != 0 && count < kPreviewCharacters) {
        const unsigned taken = step(p);
        preview.append(reinterpret_cast<const char*>(p), taken);
        p += taken;
        ++count;
    }
    if (count == kPreviewCharacters) {
        preview += "...";
    }
    return preview;
}

}  // namespace

CXmlTagParser::~CXmlTagParser() {
    Reset();
}

// Parse calls this before and after its work, so one parser can serve several sources and keeps
// neither the archive nor the pointer into the caller's string in between.
void CXmlTagParser::Reset() {
    if (m_archive != nullptr) {
        m_archive->Release();
        m_archive = nullptr;
    }
    m_pushed = kEnd;
    m_readFailed = false;
    m_string = nullptr;
    m_index = 0;
    m_line = 1;
    m_column = 1;
    m_fromFile = false;
    m_sourceName.clear();
}

std::unique_ptr<CXmlTag> CXmlTagParser::ParseFile(const char* path) {
    return Parse(path, true);
}

std::unique_ptr<CXmlTag> CXmlTagParser::ParseString(const char* text) {
    return Parse(text, false);
}

std::unique_ptr<CXmlTag> CXmlTagParser::Parse(const char* source, bool fromFile) {
    Reset();
    if (source == nullptr || *source == '\0') {
        SetThreadLastError(kQVResultInvalidArg);
        return nullptr;
    }
    std::unique_ptr<CXmlTag> top;
    try {
        m_fromFile = fromFile;
        if (fromFile) {
            m_sourceName = source;
            m_archive = OpenFileArchive(source, kArchiveRead, 4, kEncodingNone);  // its failure says why
        } else {
            m_sourceName = PreviewOf(source);
            m_string = reinterpret_cast<const unsigned char*>(source);
        }
        if (!fromFile || m_archive != nullptr) {
            top = ParseTop();
        }
    } catch (const std::bad_alloc&) {
        top.reset();
        SetThreadLastError(kQVResultOutOfMemory);
    }
    // Also reached after a caught bad_alloc, so the archive reference is given back on that path
    // too.
    Reset();
    return top;
}

// The document is read as the children of an unnamed record; its first element is the document,
// anything else at the top is dropped.
std::unique_ptr<CXmlTag> CXmlTagParser::ParseTop() {
    CXmlTag top;
    // The whole input is parsed before an element is chosen, so broken text after the first
    // element still fails the document. When a value line stands before the element, the loop
    // below passes index 0 and detaches index 1.
    if (!ParseChildren(top, 0)) {
        return nullptr;
    }
    for (size_t i = 0; i < top.Children().size(); ++i) {
        if (top.Children()[i]->GetKind() == CXmlTag::kElement) {
            return top.Detach(i);
        }
    }
    SetErrorInfoFormat(nullptr, "The XML document must has a top element!");
    SetThreadLastError(kQVResultXmlBadText);
    return nullptr;
}

int CXmlTagParser::Next() {
    // A pushed back byte was counted when it was first read, so it is returned without moving the
    // line or column again.
    if (m_pushed != kEnd) {
        const int c = m_pushed;
        m_pushed = kEnd;
        return c;
    }
    int c = kEnd;
    if (m_archive != nullptr) {
        char byte = 0;
        const uint32_t result = m_archive->ReadAnsiChar(&byte);
        if (result == kQVResultEndOfFile) {
            return kEnd;
        }
        if (result != kQVResultOk) {
            SetThreadLastError(result);
            m_readFailed = true;
            return kFailed;
        }
        // Without the unsigned cast a byte from 0x80 could turn negative and be taken for the end
        // or a failure.
        c = static_cast<unsigned char>(byte);
    } else if (m_string != nullptr && m_string[m_index] != 0) {
        c = m_string[m_index++];
    } else {
        return kEnd;
    }
    // Only the line feed starts a line, so a carriage return and line feed pair counts once.
    // Columns count bytes, not characters: a character of three bytes moves the column by three.
    if (c == '\n') {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
    return c;
}

int CXmlTagParser::NextNonBlank() {
    int c = Next();
    while (IsBlank(c)) {
        c = Next();
    }
    return c;
}

void CXmlTagParser::PushBack(int c) {
    // There is one slot, and kEnd marks it as empty. A second push before the next read would lose
    // the first byte, and pushing kEnd would do nothing, which is why callers test for it first.
    m_pushed = c;
}

// Returns false in every case, so callers can report and fail in one statement. The position in
// the message is the one after the last byte read.
bool CXmlTagParser::Error(const char* reason) {
    if (m_readFailed) {
        return false;  // the read failure is the reason
    }
    const char* format = m_fromFile
                             ? "An error be issued when parse the XML file '%s', line :%d, column: %d.%s%s"
                             : "An error be issued when parse the XML string '%s', line :%d, column: %d.%s%s";
    SetErrorInfoFormat(kParserSource, format, m_sourceName.c_str(), m_line, m_column,
                       reason != nullptr ? " " : "", reason != nullptr ? reason : "");
    SetThreadLastError(kQVResultXmlBadText);
    return false;
}

bool CXmlTagParser::NotClosed(const std::string& name) {
    SetErrorInfoFormat(kParserSource, "A tag is not closed: %s", name.c_str());
    SetThreadLastError(kQVResultXmlBadText);
    return false;
}

bool CXmlTagParser::ParseChildren(CXmlTag& element, unsigned depth) {
    for (;;) {
        const int c = Next();
        if (c == kFailed) {
            return false;
        }
        if (c == kEnd) {
            // Depth 0 is the unnamed record of ParseTop, which has no closing tag, so the input
            // may end only there. At a greater depth an element is still open.
            return depth == 0 ? true : NotClosed(element.Name());
        }
        if (IsBlank(c)) {
            continue;
        }
        if (c == '<') {
            const int second = Next();
            if (second == kFailed) {
                return false;
            }
            if (second == '/') {
                std::string name;
                if (!ReadTagName(name)) {
                    return false;
                }
                // The closing name must equal the open element's name byte for byte, after both
                // lost their trailing blanks. At depth 0 nothing is open, so a closing tag fails
                // there.
                return depth != 0 && name == element.Name() ? true : Error();
            }
            if (second == '!') {
                if (!SkipMarkup()) {
                    return false;
                }
                continue;
            }
            if (second == '?') {
                if (!SkipInstruction()) {
                    return false;
                }
                continue;
            }
            if (second != kEnd) {
                // This byte is already the first one of the name, and ReadTagName expects to read
                // it itself.
                PushBack(second);
            }
            // Bounds the recursion and so the stack used. The document element is met at depth 0,
            // so depth 255 still admits the 256th level and depth 256 is refused.
            if (depth >= kMaxXmlDepth) {
                return Error("Elements are nested deeper than 256 levels.");
            }
            std::string name;
            if (!ReadTagName(name)) {
                return false;
            }
            CXmlTag* child = element.Append(std::make_unique<CXmlTag>(CXmlTag::kElement, std::move(name)));
            if (!ParseChildren(*child, depth + 1)) {
                return false;
            }
            continue;
        }
        if (IsPrintable(c)) {
            // ReadValueLine reads the name from its first byte, so the byte that revealed the
            // value goes back. Value lines may stand beside elements in the same parent, and their
            // order is kept.
            PushBack(c);
            if (!ReadValueLine(element)) {
                return false;
            }
            continue;
        }
        return Error();
    }
}

// After '<' or "</": the name up to '>', blanks inside kept, trailing blanks dropped.
bool CXmlTagParser::ReadTagName(std::string& name) {
    int c = Next();
    // A slash is no name character, so an element that closes itself is refused. Attributes are
    // not split off either: what follows a space stays part of the name, and the closing tag has
    // to repeat it.
    if (c < 0 || !IsNameChar(c)) {
        return Error();
    }
    for (;;) {
        name += static_cast<char>(c);
        // Tested after the append, so exactly 1024 bytes pass, and trailing blanks count because
        // they are removed later.
        if (name.size() > kMaxXmlNameLength) {
            return Error("A name is longer than 1024 bytes.");
        }
        c = Next();
        if (c < 0) {
            return Error();
        }
        if (c == '>') {
            break;
        }
        if (c < 0x80 && !IsNameChar(c)) {
            return Error();
        }
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.pop_back();
    }
    return name.empty() ? Error() : true;
}

// After "<!": a comment "<!-- ... -->" (no third dash in a row) or anything up to the next '>'.
bool CXmlTagParser::SkipMarkup() {
    const int first = Next();
    if (first < 0 || first == '>') {
        return Error();
    }
    const int second = Next();
    if (second < 0 || second == '>') {
        return Error();
    }
    if (first == '-' && second == '-') {
        // The two opening dashes are not counted, so a comment needs two more of its own before it
        // can close. Another byte sets the count back to 0, which lets a pair of dashes stand
        // inside the comment.
        int dashes = 0;
        for (;;) {
            const int c = Next();
            if (c < 0) {
                return Error();
            }
            if (c == '-') {
                if (++dashes == 3) {
                    return Error();
                }
                continue;
            }
            if (c == '>' && dashes == 2) {
                return true;
            }
            dashes = 0;
        }
    }
    for (;;) {
        const int c = Next();
        if (c < 0) {
            return Error();
        }
        if (c == '>') {
            return true;
        }
    }
}

// After "<?": a name that starts at once and ends at the first blank, then anything up to "?>".
bool CXmlTagParser::SkipInstruction() {
    int c = Next();
    if (c < 0 || IsBlank(c)) {
        return Error();
    }
    size_t length = 0;
    while (!IsBlank(c)) {
        // A question mark is no name character, so at least one blank must separate the name from
        // the closing pair.
        if (!IsNameChar(c)) {
            return Error();
        }
        if (++length > kMaxXmlNameLength) {
            return Error("A name is longer than 1024 bytes.");
        }
        c = Next();
        if (c < 0) {
            return Error();
        }
    }
    int previous = 0;
    for (;;) {
        c = Next();
        if (c < 0) {
            return Error();
        }
        if (previous == '?' && c == '>') {
            return true;
        }
        previous = c;
    }
}

// name = "value" [, or ;] [\ line end "more value" ...]
bool CXmlTagParser::ReadValueLine(CXmlTag& element) {
    int c = NextNonBlank();
    if (c < 0) {
        return Error();
    }
    std::string name;
    // Unlike an element name, a value name may hold any printable byte except the equals sign. A
    // line break before that sign fails.
    while (c != '=') {
        if (c == '\r' || c == '\n' || (c != '\t' && !IsPrintable(c))) {
            return Error();
        }
        name += c == '\t' ? ' ' : static_cast<char>(c);
        if (name.size() > kMaxXmlNameLength) {
            return Error("A name is longer than 1024 bytes.");
        }
        c = Next();
        if (c < 0) {
            return Error();
        }
    }
    // Tabs became spaces above, so testing for spaces is enough: a, tab, equals sign gives the
    // name "a".
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name.empty()) {
        return Error();
    }
    std::string text;
    if (!ReadQuoted(text)) {
        return false;
    }
    for (;;) {
        do {
            c = Next();
        } while (c == ',' || c == ';' || c == ' ' || c == '\t');
        if (c == kFailed) {
            return false;
        }
        if (c != '\\') {
            if (c != kEnd) {
                // The byte may begin another value on the same line or a tag, so ParseChildren
                // gets to see it. That is how a = "1", b = "2" yields two records.
                PushBack(c);
            }
            break;
        }
        do {
            c = Next();
        } while (c == ' ' || c == '\t');
        // One byte of the line end is enough here. After a carriage return, the line feed is
        // skipped as a blank by ReadQuoted, which then appends to the same text: "x" continued by
        // "y" gives xy.
        if (c != '\r' && c != '\n') {
            return Error();
        }
        if (!ReadQuoted(text)) {
            return false;
        }
    }
    element.Append(std::make_unique<CXmlTag>(CXmlTag::kValue, std::move(name), std::move(text)));
    return true;
}

// Blanks, then a part quoted with ' or " appended to text, its escapes resolved.
bool CXmlTagParser::ReadQuoted(std::string& text) {
    int c = NextNonBlank();
    if (c < 0) {
        return Error();
    }
    if (c != '"' && c != '\'') {
        return Error();
    }
    const int quote = c;
    for (;;) {
        c = Next();
        if (c < 0) {
            return Error();
        }
        // Only the opening kind of quote closes the part, so the other kind can stand inside it
        // unescaped.
        if (c == quote) {
            return true;
        }
        // Raw tabs and line breaks are refused inside quotes; they can come only from an escape.
        if (!IsPrintable(c)) {
            return Error();
        }
        if (c == '\\') {
            const int escaped = Next();
            if (escaped < 0) {
                return Error();
            }
            switch (escaped) {
                case '"':
                case '\'':
                case '?':
                case '\\':
                    c = escaped;
                    break;
                // Needs its own case because a 0 from EscapeLetterValue means no such escape. The
                // zero byte is stored in the text, so code that reads it through c_str() stops
                // there.
                case '0':
                    c = '\0';
                    break;
                default: {
                    const char control =
                        escaped < 0x80 ? rt::EscapeLetterValue(static_cast<char>(escaped)) : 0;
                    if (control == 0) {
                        // The backslash is appended now and the next round reads the byte again
                        // under the ordinary rules, so a control byte after a backslash still
                        // fails.
                        PushBack(escaped);  // the backslash stands for itself
                    } else {
                        c = control;
                    }
                }
            }
        }
        text += static_cast<char>(c);
        // The text carries over from earlier parts of a continued value, so the limit holds for
        // the joined value and not for one part.
        if (text.size() > kMaxXmlValueLength) {
            return Error("A value is longer than 4194304 bytes.");
        }
    }
}

// The caller owns the returned tree, which keeps no tie to the parser or the source. Null means
// failure.
std::unique_ptr<CXmlTag> ParseXmlFile(const char* path) {
    CXmlTagParser parser;
    return parser.ParseFile(path);
}

std::unique_ptr<CXmlTag> ParseXmlString(const char* text) {
    CXmlTagParser parser;
    return parser.ParseString(text);
}

}  // namespace foundation
