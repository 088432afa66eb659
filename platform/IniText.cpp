/*
 * Holds an INI file as a list of lines, each with its original text, its line end and what it was
 * recognised as, so that unchanged lines are written back byte for byte. Searches return line
 * indexes, with npos for nothing found, and the key functions take the index of a section's
 * header. Inserting or erasing lines shifts these indexes, so they have to be looked up again
 * afterwards. EditIniFile wraps the whole round trip of reading, changing and saving under a lock.
 */
#include "platform/IniText.h"

#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

std::string_view IniText::Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decides the kind by the first character that is not blank, in a fixed order: a line starting
// with ';' is a comment even if it contains '='. The text itself is stored unchanged, including a
// byte order mark, which is skipped on the first line only.
IniText::Line IniText::Classify(std::string text, std::string end, bool firstLine) {
    Line line;
    line.text = std::move(text);
    line.end = std::move(end);
    std::string_view t = line.text;
    size_t start = 0;
    if (firstLine && t.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        start = kUtf8Bom.size();
    while (start < t.size() && IsBlank(t[start]))
        ++start;
    std::string_view rest = t.substr(start);

    if (Trim(rest).empty()) {
        line.kind = Kind::Blank;
        return line;
    }
    if (rest.front() == ';') {
        line.kind = Kind::Comment;
        return line;
    }
    if (rest.front() == '[') {
        // The last bracket closes the name, so "[a[1]] x" gives "a[1]" and the rest of the line is
        // ignored.
        size_t close = rest.find_last_of(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Kind::Section;
            line.name = std::string(Trim(rest.substr(1, close - 1)));
            return line;
        }
        // No closing bracket: not a header, read as any other line.
    }
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
        line.kind = Kind::Other;
        return line;
    }
    line.kind = Kind::Key;
    line.name = std::string(Trim(rest.substr(0, eq)));
    // An index into the whole text, not into `rest`. For "  key =  v", start is 2 and eq is 4,
    // which gives 7; skipping two blanks makes it 9, the place of the 'v'.
    size_t valueStart = start + eq + 1;
    while (valueStart < t.size() && IsBlank(t[valueStart]))
        ++valueStart;
    line.valueStart = valueStart;
    line.value = std::string(Trim(t.substr(valueStart)));
    return line;
}

IniText::IniText(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t cut = text.find_first_of("\r\n", pos);
        if (cut == std::string_view::npos) {
            lines_.push_back(Classify(std::string(text.substr(pos)), std::string(), lines_.empty()));
            break;
        }
        // CR LF counts as one end, a lone CR or LF as one too. Each line keeps its own, so files
        // with mixed ends survive.
        size_t endLen = (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n') ? 2 : 1;
        lines_.push_back(Classify(std::string(text.substr(pos, cut - pos)),
                                  std::string(text.substr(cut, endLen)), lines_.empty()));
        pos = cut + endLen;
    }
}

std::string IniText::Text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line.text;
        out += line.end;
    }
    return out;
}

// Takes the first line end in the file, so that added lines match it; the fallback serves a file
// that is empty or has one unfinished line.
std::string IniText::LineEnd(std::string_view fallback) const {
    for (const auto& line : lines_) {
        if (!line.end.empty())
            return line.end;
    }
    return std::string(fallback);
}

// When a name occurs more than once, the first section wins.
size_t IniText::FindSection(const std::function<bool(std::string_view)>& matches) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && matches(lines_[i].name))
            return i;
    }
    return npos;
}

size_t IniText::FindSection(std::string_view name) const {
    std::string_view wanted = Trim(name);
    return FindSection([wanted](std::string_view n) { return base::EqualNoCase(n, wanted); });
}

// The index one past the section's last line: the next header, or the number of lines for the last
// section.
size_t IniText::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

size_t IniText::FindKey(size_t header, const std::function<bool(const Line&)>& matches) const {
    if (header == npos || header >= lines_.size())
        return npos;
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Key && matches(lines_[i]))
            return i;
    }
    return npos;
}

size_t IniText::FindKey(size_t header, std::string_view key) const {
    std::string_view wanted = Trim(key);
    return FindKey(header, [wanted](const Line& l) { return base::EqualNoCase(l.name, wanted); });
}

std::vector<std::string> IniText::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.kind == Kind::Section)
            names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniText::KeyNames(size_t header) const {
    std::vector<std::string> names;
    if (header == npos || header >= lines_.size())
        return names;
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Key)
            names.push_back(lines_[i].name);
    }
    return names;
}

// `line` must be a key's line, as valueStart has a meaning just there; an index past the end
// throws. False means that the text is already the same and nothing has to be saved.
bool IniText::ReplaceValue(size_t line, std::string_view valueText) {
    Line& l = lines_.at(line);
    size_t keep = l.valueStart;
    // A value that brings its own leading blanks replaces those in the line: "key=  old" with "
    // new" becomes "key= new", while "new" gives "key=  new".
    if (!valueText.empty() && IsBlank(valueText.front())) {
        while (keep > 0 && IsBlank(l.text[keep - 1]))
            --keep;
    }
    std::string text = l.text.substr(0, keep);
    text += valueText;
    if (text == l.text)
        return false;
    // Classified again, so that name, value and valueStart fit the new text.
    l = Classify(std::move(text), std::move(l.end), line == 0);
    return true;
}

void IniText::InsertKey(size_t header, std::string_view key, std::string_view valueText,
                        std::string_view lineEnd) {
    size_t pos = SectionEnd(header);
    // Steps back over trailing blank lines, so the key joins the section's other lines and the gap
    // before the next header stays. With the header at 3, a key at 4, a blank at 5 and a header at
    // 6, it goes in at 5. It stops behind the header, so pos - 1 is a valid index.
    while (pos > header + 1 && lines_[pos - 1].kind == Kind::Blank)
        --pos;
    // The last line of a file may have no end; without one the new key would run on in the same
    // line.
    if (lines_[pos - 1].end.empty())
        lines_[pos - 1].end = std::string(lineEnd);
    std::string text(key);
    text += '=';
    text += valueText;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos),
                  Classify(std::move(text), std::string(lineEnd), false));
}

size_t IniText::AppendSection(std::string_view name, std::string_view lineEnd) {
    if (!lines_.empty() && lines_.back().end.empty())
        lines_.back().end = std::string(lineEnd);
    std::string text = "[";
    text += name;
    text += ']';
    lines_.push_back(Classify(std::move(text), std::string(lineEnd), lines_.empty()));
    return lines_.size() - 1;
}

void IniText::EraseLine(size_t line) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
}

// Both erasers keep the lines that stay by moving each once towards the front, so a file with many
// occurrences costs one pass, not one pass per occurrence.
size_t IniText::EraseSections(const std::function<bool(std::string_view)>& matches) {
    size_t erased = 0;
    size_t kept = 0;
    // False at the start, so lines before the first header are kept whatever `matches` says. After
    // a matching header everything up to the next one goes, comments included.
    bool erasing = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section) {
            erasing = matches(lines_[i].name);
            erased += erasing ? 1 : 0;
        }
        if (!erasing) {
            if (kept != i)
                lines_[kept] = std::move(lines_[i]);
            ++kept;
        }
    }
    lines_.resize(kept);
    return erased;
}

size_t IniText::EraseKeys(size_t header, const std::function<bool(const Line&)>& matches) {
    if (header == npos || header >= lines_.size())
        return 0;
    const size_t end = SectionEnd(header);
    size_t kept = header + 1;
    for (size_t i = header + 1; i < end; ++i) {
        // Comments, blank lines and unrecognised lines of the section stay; only matching keys are
        // dropped.
        if (lines_[i].kind == Kind::Key && matches(lines_[i]))
            continue;
        if (kept != i)
            lines_[kept] = std::move(lines_[i]);
        ++kept;
    }
    const size_t erased = end - kept;
    // Removes the gap left between the kept lines and the next section, whose lines were not moved
    // so far.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(kept),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    return erased;
}

bool EditIniFile(const std::string& path, const SaveOptions& options, const std::function<bool(IniText&)>& change) {
    // Taken before the read and held until the function returns, after the save, so another holder
    // of this lock cannot change the file in between.
    FileUpdateLock lock(path);
    std::string text;
    // Any other status goes on with the text as it is.
    if (ReadTextFile(path, text) == ReadStatus::Failed)
        return false;
    IniText ini(text);
    // No change wanted is a success, and the file is not written.
    if (!change(ini))
        return true;
    return SaveFile(path, ini.Text(), options);
}

}  // namespace platform
