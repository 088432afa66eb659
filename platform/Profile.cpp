// INI profile files with the behaviour of the Windows profile API.
//
// Reading: section and key names are trimmed and compared without regard to ASCII case; only the
// first section of a name is looked at (a duplicate section further down is invisible), and in it
// the first key of a name wins. Values are trimmed and lose one pair of enclosing quotes (both '
// or both "). Comment lines (';' after leading blanks), blank lines and lines without '=' are no
// keys. Lines before the first section header belong to no section. A missing or unreadable file
// reads as an empty one. A UTF-8 byte order mark at the start is skipped.
//
// Results are cut to the caller's buffer the way Windows cuts them: a single value to size - 1
// characters (returning size - 1); a list (section names, key names) is cut inside the name that
// does not fit, ends with two NULs and returns size - 2. As on Windows, a list that would fill the
// buffer exactly counts as cut. An empty list is a single NUL and returns 0. Key names listed are
// those of the first section of the name; a section without keys (or a missing one) gives the
// default as a single value. Section headers with an empty name ("[]") are not listed.
//
// The default loses its trailing spaces; a null default is "". An empty key name gives the
// default.
//
// Writing changes one line and keeps every other byte: the first matching key is updated in place
// (the text up to the value stays, so "Name = old" becomes "Name = new"; a value with blanks of its
// own in front replaces the blanks after the '='), a new key goes after the last non-blank line of
// the first matching section, a new section "[name]" goes at the end of the file. New lines use the
// file's first line end; a new file uses CR LF. A null value deletes the first matching key line of
// the first matching section; a null key deletes every section of the name with all its lines. The
// file is replaced atomically (temporary file in its folder, then a rename). Nothing is written
// when nothing changes. '\' in the path means '/'.
//
// A write that the readers could not find again is refused (false, nothing written): a line end in
// the section, key or value would split the line (and could add keys or sections of its own); a
// key with '=' would be read as another key, one that starts with ';' or '[' as a comment or a
// section header.
#include "platform/Profile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/IniText.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"

namespace platform {
namespace {

std::string ConvertPath(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

IniText Load(const std::string& path) {
    std::string text;
    if (ReadTextFile(path, text) != ReadStatus::Ok)
        return IniText();
    return IniText(text);
}

// One pair of enclosing quotes removed: both ' or both ", at least two characters.
std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

std::string_view DefaultText(const char* defaultValue) {
    std::string_view d = defaultValue ? defaultValue : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return d;
}

uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Each name NUL-terminated, the list ended by one more NUL. A name that does not fit (with room
// left for the final NUL) is cut to what is left, and the result is size - 2.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t left = size - 1;  // room before the final NUL
    size_t pos = 0;
    for (const auto& name : names) {
        size_t need = name.size() + 1;
        if (need >= left) {
            std::memcpy(buffer + pos, name.data(), left - 1);
            pos += left - 1;
            buffer[pos++] = '\0';
            buffer[pos] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
        left -= need;
    }
    buffer[pos] = '\0';
    return static_cast<uint32_t>(pos);
}

std::optional<std::string> Lookup(const IniText& ini, std::string_view section, std::string_view key) {
    if (IniText::Trim(key).empty())
        return std::nullopt;
    size_t line = ini.FindKey(ini.FindSection(section), key);
    if (line == IniText::npos)
        return std::nullopt;
    return std::string(StripQuotes(ini.Lines()[line].value));
}

bool HasLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Whether "[section]" and "key=value" read back as that section, key and value.
bool CanBeWritten(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view name = IniText::Trim(key);
    return !name.empty() && name.find('=') == std::string_view::npos && name.front() != ';' &&
           name.front() != '[' && !HasLineEnd(section) && !HasLineEnd(key) && !HasLineEnd(value);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0)
        return 0;
    const IniText ini = Load(ConvertPath(path));

    if (section == nullptr) {
        std::vector<std::string> names = ini.SectionNames();
        names.erase(
            std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }),
            names.end());
        return CopyList(names, buffer, size);
    }
    if (key == nullptr) {
        std::vector<std::string> names = ini.KeyNames(ini.FindSection(section));
        names.erase(
            std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }),
            names.end());
        if (names.empty())
            return CopyValue(DefaultText(defaultValue), buffer, size);
        return CopyList(names, buffer, size);
    }
    std::optional<std::string> value = Lookup(ini, section, key);
    return value ? CopyValue(*value, buffer, size) : CopyValue(DefaultText(defaultValue), buffer, size);
}

// Windows reads the value into a 30-character buffer (so at most 29 characters count), skips
// leading blanks and control characters, takes an optional '+' or '-', then decimal digits up to
// the first other character. The digits accumulate in 32 bits and wrap ("4294967297" gives 1) and
// the sign negates the 32-bit result ("-2" gives 0xFFFFFFFE). A value without digits gives 0; an
// empty value or a missing key gives the default.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    char buffer[30];
    if (GetPrivateProfileString(section, key, "", buffer, sizeof buffer, path) == 0) {
        return static_cast<uint32_t>(defaultValue);
    }
    const char* p = buffer;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        result = result * 10u + static_cast<uint32_t>(*p - '0');
    return negative ? 0u - result : result;
}

namespace {

// One write's change of the text in memory; whether anything changed.
bool ApplyWrite(IniText& ini, const char* section, const char* key, const char* value) {
    const std::string lineEnd = ini.LineEnd("\r\n");
    const std::string_view sectionName = IniText::Trim(section);

    bool changed = false;
    if (key == nullptr) {
        changed = ini.EraseSections([sectionName](std::string_view name) {
            return base::EqualNoCase(name, sectionName);
        }) > 0;
    } else if (value == nullptr) {
        size_t line = ini.FindKey(ini.FindSection(sectionName), key);
        if (line != IniText::npos) {
            ini.EraseLine(line);
            changed = true;
        }
    } else {
        const std::string_view keyName = IniText::Trim(key);
        size_t header = ini.FindSection(sectionName);
        size_t line = ini.FindKey(header, keyName);
        if (line != IniText::npos) {
            changed = ini.ReplaceValue(line, value);
        } else {
            if (header == IniText::npos)
                header = ini.AppendSection(sectionName, lineEnd);
            ini.InsertKey(header, keyName, value, lineEnd);
            changed = true;
        }
    }
    return changed;
}

// Profiles beside the programs are often writable in a folder the user may not write: they are
// rewritten in place there, with room reserved first and the old content put back on failure.
bool EditFile(const std::string& file, const std::function<bool(IniText&)>& edit) {
    SaveOptions options;
    options.inPlaceWhenFolderLocked = true;
    return EditIniFile(file, options, edit);
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
    const std::string file = ConvertPath(path);
    if (section == nullptr)
        return key == nullptr && value == nullptr && !file.empty();  // a cache flush
    if (file.empty())
        return false;
    if (key != nullptr && value != nullptr && !CanBeWritten(section, key, value))
        return false;
    return EditFile(file, [&](IniText& ini) { return ApplyWrite(ini, section, key, value); });
}

bool WritePrivateProfileKeys(const std::string& section, const std::vector<ProfileKeyValue>& values,
                             const std::string& path) {
    const std::string file = ConvertPath(path.c_str());
    if (file.empty())
        return false;
    for (const auto& [key, value] : values) {
        if (!CanBeWritten(section, key, value))
            return false;
    }
    return EditFile(file, [&](IniText& ini) {
        bool changed = false;
        for (const auto& [key, value] : values) {
            // Each write starts from the text the one before would have saved, read again: a line
            // end put before a lone LF reads back as one CR LF, so only the text read again gives
            // the lines the next separate write would see.
            if (changed)
                ini = IniText(ini.Text());
            changed = ApplyWrite(ini, section.c_str(), key.c_str(), value.c_str()) || changed;
        }
        return changed;
    });
}

std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path) {
    std::optional<std::string> value = FindProfileValue(section, key, path);
    return value ? *value : std::string(DefaultText(defaultValue.c_str()));
}

std::optional<std::string> FindProfileValue(const std::string& section, const std::string& key,
                                            const std::string& path) {
    return Lookup(Load(ConvertPath(path.c_str())), section, key);
}

}  // namespace platform
