// INI profiles: every read with several buffer sizes, one in-place write, and the file read again.
// A value that was set is found again as the readers see it, every other value stays, and the
// write changes only the lines it is about.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/IniText.h"
#include "platform/Profile.h"
#include "platform/base/AsciiCase.h"

namespace {

using platform::IniText;

// What a reader gives back for a value that was written: trimmed, one pair of quotes removed.
std::string AsRead(std::string_view v) {
    v = IniText::Trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

void CheckReads(const std::string& section, const std::string& key, uint32_t size, const std::string& path) {
    const std::optional<std::string> whole = platform::FindProfileValue(section, key, path);
    const std::string fallback = "default";
    FW_FUZZ_CHECK(platform::ProfileString(section, key, fallback + "  ", path) == whole.value_or(fallback),
                  "the convenience reader differs");
    const std::string expected = whole.value_or(fallback);
    std::vector<char> buffer(size + 2, '\x7F');
    const uint32_t got = platform::GetPrivateProfileString(section.c_str(), key.c_str(), "default  ",
                                                           buffer.data(), size, path.c_str());
    FW_FUZZ_CHECK(got == std::min<size_t>(expected.size(), size - 1), "a value is not cut to the buffer");
    FW_FUZZ_CHECK(std::memcmp(buffer.data(), expected.data(), got) == 0 && buffer[got] == '\0',
                  "the value read is not the start of the whole value");
    FW_FUZZ_CHECK(buffer[size] == '\x7F', "written past the buffer");

    for (const char* listSection : {static_cast<const char*>(nullptr), section.c_str()}) {
        std::fill(buffer.begin(), buffer.end(), '\x7F');
        const uint32_t n =
            platform::GetPrivateProfileString(listSection, nullptr, "", buffer.data(), size, path.c_str());
        FW_FUZZ_CHECK(n < size && buffer[n] == '\0' && buffer[size] == '\x7F', "a list overruns its buffer");
    }
    platform::GetPrivateProfileInt(section.c_str(), key.c_str(), -7, path.c_str());
}

// The value of every key the readers can see (first section of a name, first key of a name).
std::vector<std::pair<std::pair<std::string, std::string>, std::optional<std::string>>> Snapshot(
    const std::string& path) {
    const IniText ini(fwfuzz::ReadFile(path));
    std::vector<std::pair<std::pair<std::string, std::string>, std::optional<std::string>>> values;
    for (const std::string& section : ini.SectionNames()) {
        if (section.find('\0') != std::string::npos) {
            continue;
        }
        for (const std::string& key : ini.KeyNames(ini.FindSection(section))) {
            if (values.size() < 64 && key.find('\0') == std::string::npos) {
                values.push_back({{section, key}, platform::FindProfileValue(section, key, path)});
            }
        }
    }
    return values;
}

// Every byte before and after one small region stays: the region held at most one old line (two
// pieces of lines around one line end) and now holds at most a new section with its key and the
// line end the line before it lacked. Compared as bytes, since a line removed between a lone CR and
// an LF lets those two read as one line end afterwards.
void CheckOnlyNearbyLinesChanged(const std::string& before, const std::string& after) {
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const IniText removed(std::string_view(before).substr(prefix, before.size() - prefix - suffix));
    const IniText added(std::string_view(after).substr(prefix, after.size() - prefix - suffix));
    FW_FUZZ_CHECK(
        removed.Lines().size() <= 2 && added.Lines().size() <= 4,
        "the write touched other lines:\n" + fwfuzz::Printable(before) + "\n->\n" + fwfuzz::Printable(after));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    // The C interface ends every name at its first NUL.
    const std::string section = in.Text(40).c_str();
    const std::string key = in.Text(40).c_str();
    const std::string value = in.Text(300).c_str();
    const uint32_t bufferSize = 1 + in.Byte();
    const std::string path = fwfuzz::Scratch("profile.ini");
    fwfuzz::WriteFile(path, in.Rest());

    CheckReads(section, key, bufferSize, path);
    const std::string before = fwfuzz::ReadFile(path);
    const auto values = Snapshot(path);

    const int action = op % 4;  // 0, 1 set, 2 deletes the key, 3 deletes the section
    const char* k = action == 3 ? nullptr : key.c_str();
    const char* v = action >= 2 ? nullptr : value.c_str();
    const bool written = platform::WritePrivateProfileString(section.c_str(), k, v, path.c_str());
    const std::string after = fwfuzz::ReadFile(path);
    if (!written) {
        FW_FUZZ_CHECK(after == before, "a refused write changed the file");
        return 0;
    }
    if (action != 3) {
        CheckOnlyNearbyLinesChanged(before, after);
    }
    const std::string sectionName(IniText::Trim(section));
    const std::string keyName(IniText::Trim(key));
    for (const auto& [name, old] : values) {
        const bool sameSection = base::EqualNoCase(name.first, sectionName);
        if (sameSection && (action == 3 || base::EqualNoCase(name.second, keyName))) {
            continue;
        }
        FW_FUZZ_CHECK(platform::FindProfileValue(name.first, name.second, path) == old,
                      "another value changed: [" + fwfuzz::Printable(name.first) + "] " +
                          fwfuzz::Printable(name.second));
    }
    if (action <= 1) {
        const std::optional<std::string> found = platform::FindProfileValue(section, key, path);
        FW_FUZZ_CHECK(found == AsRead(value), "the value set is not found again: [" +
                                                  fwfuzz::Printable(section) + "] " + fwfuzz::Printable(key) +
                                                  " = " + fwfuzz::Printable(value));
        // Setting it again changes nothing.
        FW_FUZZ_CHECK(platform::WritePrivateProfileString(section.c_str(), k, v, path.c_str()) &&
                          fwfuzz::ReadFile(path) == after,
                      "setting the same value again changed the file");
    } else if (action == 3) {
        for (const std::string& name : IniText(after).SectionNames()) {
            FW_FUZZ_CHECK(!base::EqualNoCase(name, sectionName), "a deleted section is still there");
        }
    }
    CheckReads(section, key, bufferSize, path);
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    const std::string file =
        "; settings\r\n"
        "\r\n"
        "[OPTION]\r\n"
        "  BODY_NAME = ZT100   \r\n"
        "Path=\"C:\\Program Files\\x\"\r\n"
        "Speed=-3\r\n"
        "\r\n"
        "[Other]\r\n"
        "body_name='quoted'\r\n"
        "[option]\r\n"
        "BODY_NAME=duplicate\r\n";
    std::vector<std::string> seeds;
    const struct {
        uint8_t op;
        const char* section;
        const char* key;
        const char* value;
        const std::string& content;
    } cases[] = {
        {0, "OPTION", "BODY_NAME", "ZT200", file},
        {1, "New", "Key", " \"v\" ", file},
        {2, "option", "speed", "", file},
        {3, "Option", "", "", file},
        {0, "s", "k", "v", "\xEF\xBB\xBF[s]\nk=old"},
        {0, "s", "k", "v", ""},
    };
    for (const auto& c : cases) {
        seeds.push_back(fwfuzz::SeedWriter()
                            .Byte(c.op)
                            .Text(c.section, 40)
                            .Text(c.key, 40)
                            .Text(c.value, 300)
                            .Byte(15)
                            .Bytes(c.content)
                            .str());
    }
    return seeds;
}
