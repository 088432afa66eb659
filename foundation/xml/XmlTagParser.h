// The reader of the foundation's XML dialect: elements are an opening and a closing tag, values are
// lines name="value" inside their element with C-style backslash escapes; comments and processing
// instructions are read and dropped. A file is read through the typed archive, so that enciphered
// files are deciphered on the way. Nesting depth and the lengths of names and values are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/archive/QVFileArchive.h"
#include "foundation/xml/XmlTag.h"

namespace foundation {

// The bounds of what the dialect holds, for reading and for writing.
inline constexpr unsigned kMaxXmlDepth = 256;           // elements open at once
inline constexpr size_t kMaxXmlNameLength = 1024;       // bytes of an element or value name
inline constexpr size_t kMaxXmlValueLength = 4u << 20;  // bytes of a value's text

class CXmlTagParser {
public:
    CXmlTagParser() = default;
    CXmlTagParser(const CXmlTagParser&) = delete;
    CXmlTagParser& operator=(const CXmlTagParser&) = delete;
    virtual ~CXmlTagParser();

    // The top element, or null with the thread's last error (and for a text that is not the
    // dialect, the error information) telling why; nothing of a failed parse is kept.
    std::unique_ptr<CXmlTag> ParseFile(const char* path);
    std::unique_ptr<CXmlTag> ParseString(const char* text);

private:
    static constexpr int kEnd = -1;     // the source is exhausted
    static constexpr int kFailed = -2;  // the source could not be read

    void Reset();
    std::unique_ptr<CXmlTag> Parse(const char* source, bool fromFile);
    std::unique_ptr<CXmlTag> ParseTop();
    int Next();
    // The next character that is not a blank (or kEnd, kFailed).
    int NextNonBlank();
    void PushBack(int c);
    bool ParseChildren(CXmlTag& element, unsigned depth);
    bool ReadTagName(std::string& name);
    bool SkipMarkup();
    bool SkipInstruction();
    bool ReadValueLine(CXmlTag& element);
    bool ReadQuoted(std::string& text);
    bool Error(const char* reason = nullptr);
    bool NotClosed(const std::string& name);

    int m_pushed = kEnd;  // the pushed-back character, kEnd for none
    bool m_readFailed = false;
    IQVFileArchive* m_archive = nullptr;
    const unsigned char* m_string = nullptr;
    size_t m_index = 0;
    int m_line = 1;
    int m_column = 1;
    bool m_fromFile = false;
    std::string m_sourceName;
};

// A new parser each: ParseXmlFile opens the file for reading with decrypt-on-read.
std::unique_ptr<CXmlTag> ParseXmlFile(const char* path);
std::unique_ptr<CXmlTag> ParseXmlString(const char* text);

}  // namespace foundation
