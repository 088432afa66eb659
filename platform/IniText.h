// The text of an INI file as a list of lines, for readers that need the Windows profile rules and
// for writers that change one line and keep every other byte of the file as it was.
//
// A line is a section header ("[name]", after leading blanks; the name runs to the last ']' and
// is trimmed), a comment (';' after leading blanks), a key line (the first '=' splits the trimmed
// name from the trimmed value), a blank line, or any other text (no '='), which readers ignore.
// Lines before the first section header belong to no section. Lines end with CR LF, LF or CR; the
// ends are kept per line, so Text() gives back the bytes that were read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SafeSave.h"

namespace platform {

class IniText {
public:
    enum class Kind { Blank, Comment, Section, Key, Other };

    struct Line {
        std::string text;  // without the line end
        std::string end;   // "\r\n", "\n", "\r", or "" for a last line without one
        Kind kind = Kind::Blank;
        std::string name;       // Section, Key: trimmed
        std::string value;      // Key: trimmed, quotes kept
        size_t valueStart = 0;  // Key: offset in text where the value starts
    };

    static constexpr size_t npos = static_cast<size_t>(-1);

    IniText() = default;
    explicit IniText(std::string_view text);

    const std::vector<Line>& Lines() const { return lines_; }
    std::string Text() const;
    // The first line end in the file, or the fallback for a file without one.
    std::string LineEnd(std::string_view fallback) const;

    // Header line of the first section whose name satisfies the test (npos when none).
    size_t FindSection(const std::function<bool(std::string_view)>& matches) const;
    size_t FindSection(std::string_view name) const;
    // One past the last line of the section that starts at header.
    size_t SectionEnd(size_t header) const;
    // The first key line of the section whose name satisfies the test (npos when none).
    size_t FindKey(size_t header, const std::function<bool(const Line&)>& matches) const;
    size_t FindKey(size_t header, std::string_view key) const;

    // Every section header's name in file order (duplicates included), and every key name of one
    // section in file order.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(size_t header) const;

    // Replaces what follows the '=' and the blanks after it on a key line; a value text that starts
    // with blanks of its own replaces those blanks too, so writing the same text again leaves the
    // line as it is. Returns whether the line changed.
    bool ReplaceValue(size_t line, std::string_view valueText);
    // Adds "key=value" after the last non-blank line of the section.
    void InsertKey(size_t header, std::string_view key, std::string_view valueText, std::string_view lineEnd);
    // Adds "[name]" at the end of the file; returns its line.
    size_t AppendSection(std::string_view name, std::string_view lineEnd);
    void EraseLine(size_t line);
    // Erases every section whose name satisfies the test, each with its lines up to the next
    // header, in one pass over the lines (the test is asked once per header). Returns how many.
    size_t EraseSections(const std::function<bool(std::string_view)>& matches);
    // Erases every key line of the section at header that satisfies the test, in one pass over
    // the section. Returns how many.
    size_t EraseKeys(size_t header, const std::function<bool(const Line&)>& matches);

    // Trimming of blanks and tabs.
    static std::string_view Trim(std::string_view s);

private:
    static Line Classify(std::string text, std::string end, bool firstLine);

    std::vector<Line> lines_;
};

// One read-modify-write of an INI file under its update lock (platform/TextFile.h): change edits
// the text read (none for a missing file) and says whether it changed it; only then is the file
// saved, once, with options. False when the file cannot be read or the save fails.
bool EditIniFile(const std::string& path, const SaveOptions& options, const std::function<bool(IniText&)>& change);

}  // namespace platform
