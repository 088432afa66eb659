// Registry hives as INI-like text files.
//
//   [SOFTWARE\Quorvane]
//   DEBUGLEVEL=dword:0000000a
//   Path="/opt/updater/run \"quoted\" \\ done"
//
// A key is a section named by its path: '\'-separated, compared without regard to ASCII case,
// with repeated separators and blanks or separators at its ends ignored. A key exists when its
// section or the section of one of its subkeys exists. A value is a line name=dword:XXXXXXXX (1
// to 8 hex digits) or name="text" with \\, \", \n and \r escaped inside the text; the unnamed
// (default) value is written "@". Value names compare without regard to case. A line that is none
// of these is skipped by the readers and kept by the writers; a value of the wrong type reads as
// missing. Writes go through the atomic file replacement and keep every other line of the file.
#include "platform/Registry.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/IniText.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/HexDigits.h"

namespace platform {
namespace {

struct User {
    uid_t uid;
    gid_t gid;
    std::string home;
};

bool LookUpUser(uid_t uid, User& user) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr)
        return false;
    user.uid = pw.pw_uid;
    user.gid = pw.pw_gid;
    user.home = pw.pw_dir ? pw.pw_dir : "";
    return !user.home.empty();
}

// Under pkexec (root, PKEXEC_UID set) the current user is the one who started pkexec.
bool PkexecUser(User& user) {
    const char* uidText = getenv("PKEXEC_UID");
    if (uidText == nullptr || *uidText == '\0' || geteuid() != 0)
        return false;
    char* end = nullptr;
    unsigned long uid = strtoul(uidText, &end, 10);
    if (*end != '\0' || uid > 0xFFFFFFFFul)
        return false;
    return LookUpUser(static_cast<uid_t>(uid), user);
}

std::string UserConfigFolder() {
    User user;
    if (PkexecUser(user))
        return user.home + "/.config";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    if (LookUpUser(getuid(), user))
        return user.home + "/.config";
    return std::string();
}

// The one form of a key path that writers store and readers compare: blanks, tabs and separators
// at either end and repeated separators do not count ("\\SOFTWARE\\Quorvane \\" and
// "SOFTWARE\Quorvane" are one key). The result has no blank at either end, so a section header
// written from it reads back as the same name, and normalising it again changes nothing.
std::string NormalizeKey(std::string_view key) {
    constexpr std::string_view kEnds = " \t\\";
    const size_t first = key.find_first_not_of(kEnds);
    if (first == std::string_view::npos)
        return std::string();
    key = key.substr(first, key.find_last_not_of(kEnds) - first + 1);
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out += c;
    }
    return out;
}

bool ValidKey(const std::string& key) {
    return key.find_first_of("\r\n") == std::string::npos;
}

// The name as it stands in the file; empty when it cannot be written as a value line.
std::string ValueLineName(const std::string& name) {
    if (name.empty())
        return "@";
    if (name.find_first_of("=\r\n") != std::string::npos || IniText::Trim(name) != name || name[0] == ';' ||
        name[0] == '[') {
        return std::string();
    }
    return name;
}

bool ParseDword(std::string_view v, uint32_t& out) {
    constexpr std::string_view kPrefix = "dword:";
    if (v.size() <= kPrefix.size() || v.size() > kPrefix.size() + 8 ||
        !base::EqualNoCase(v.substr(0, kPrefix.size()), kPrefix)) {
        return false;
    }
    uint32_t result = 0;
    for (char c : v.substr(kPrefix.size())) {
        const int digit = base::HexDigitValue(c);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    out = result;
    return true;
}

bool ParseString(std::string_view v, std::string& out) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        return false;
    std::string text;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        char c = v[i];
        if (c == '"')
            return false;
        if (c == '\\') {
            if (i + 2 >= v.size())
                return false;  // the closing quote is escaped
            char e = v[++i];
            text += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
            continue;
        }
        text += c;
    }
    out = std::move(text);
    return true;
}

std::string QuoteString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string FormatDword(uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08" PRIx32, value);
    return text;
}

size_t FindKeySection(const IniText& ini, const std::string& key) {
    return ini.FindSection(
        [&key](std::string_view name) { return base::EqualNoCase(NormalizeKey(name), key); });
}

IniText LoadHive(Hive hive) {
    std::string text;
    if (ReadTextFile(RegistryFile(hive), text) != ReadStatus::Ok)
        return IniText();
    return IniText(text);
}

// The first line of the value name in the key whose value parses with the given reader.
template <typename T>
std::optional<T> ReadValue(Hive hive, const std::string& key, const std::string& name,
                           const std::function<bool(std::string_view, T&)>& parse) {
    const std::string k = NormalizeKey(key);
    const std::string n = ValueLineName(name);
    if (!ValidKey(k) || n.empty())
        return std::nullopt;
    const IniText ini = LoadHive(hive);
    T value{};
    size_t line = ini.FindKey(FindKeySection(ini, k), [&](const IniText::Line& l) {
        return base::EqualNoCase(l.name, n) && parse(l.value, value);
    });
    if (line == IniText::npos)
        return std::nullopt;
    return value;
}

// One read-modify-write of a hive file under the folder lock. change returns whether it changed
// anything; nothing is written otherwise.
bool UpdateHive(Hive hive, const std::function<bool(IniText&)>& change) {
    const std::string path = RegistryFile(hive);
    if (path.empty())
        return false;
    SaveOptions options;
    options.createFolders = true;
    if (hive == Hive::CurrentUser) {
        options.newFileMode = 0600;
        options.folderMode = 0700;
        User user;
        if (PkexecUser(user)) {
            // Root writes into the invoking user's home: what it makes there belongs to the user.
            options.owner = user.uid;
            options.group = user.gid;
        }
    } else {
        options.newFileMode = 0644;
        options.folderMode = 0755;
    }
    if (!MakeFolders(FolderOf(path), options.folderMode, options.owner, options.group))
        return false;

    return EditIniFile(path, options, change);
}

bool WriteValue(Hive hive, const std::string& key, const std::string& name, const std::string& valueText) {
    const std::string k = NormalizeKey(key);
    const std::string n = ValueLineName(name);
    if (!ValidKey(k) || n.empty())
        return false;
    return UpdateHive(hive, [&](IniText& ini) {
        const std::string lineEnd = ini.LineEnd("\n");
        size_t header = FindKeySection(ini, k);
        size_t line = ini.FindKey(header, n);
        if (line != IniText::npos) {
            if (ini.Lines()[line].value == valueText)
                return false;
            ini.ReplaceValue(line, valueText);
            return true;
        }
        if (header == IniText::npos)
            header = ini.AppendSection(k, lineEnd);
        ini.InsertKey(header, n, valueText, lineEnd);
        return true;
    });
}

}  // namespace

std::string RegistryFile(Hive hive) {
    const char* dir = getenv("FUSEWRIGHT_REGISTRY_DIR");
    if (dir != nullptr && *dir != '\0') {
        std::string d = dir;
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
        return d + (hive == Hive::CurrentUser ? "/user/registry.ini" : "/system/registry.ini");
    }
    if (hive == Hive::LocalMachine)
        return "/etc/Quorvane/registry.ini";
    std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/Quorvane/registry.ini";
}

bool RegKeyExists(Hive hive, const std::string& key) {
    const std::string k = NormalizeKey(key);
    if (!ValidKey(k))
        return false;
    const IniText ini = LoadHive(hive);
    if (k.empty())
        return true;  // the hive's root
    return ini.FindSection([&k](std::string_view name) {
        std::string n = NormalizeKey(name);
        return base::EqualNoCase(n, k) || (n.size() > k.size() && n[k.size()] == '\\' &&
                                           base::EqualNoCase(std::string_view(n).substr(0, k.size()), k));
    }) != IniText::npos;
}

bool RegCreateKey(Hive hive, const std::string& key) {
    const std::string k = NormalizeKey(key);
    if (!ValidKey(k))
        return false;
    if (RegKeyExists(hive, k))
        return true;
    return UpdateHive(hive, [&](IniText& ini) {
        if (FindKeySection(ini, k) != IniText::npos)
            return false;
        ini.AppendSection(k, ini.LineEnd("\n"));
        return true;
    });
}

std::optional<uint32_t> RegGetDword(Hive hive, const std::string& key, const std::string& name) {
    return ReadValue<uint32_t>(hive, key, name, ParseDword);
}

std::optional<std::string> RegGetString(Hive hive, const std::string& key, const std::string& name) {
    return ReadValue<std::string>(hive, key, name, ParseString);
}

bool RegSetDword(Hive hive, const std::string& key, const std::string& name, uint32_t value) {
    return WriteValue(hive, key, name, FormatDword(value));
}

bool RegSetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    return WriteValue(hive, key, name, QuoteString(value));
}

bool RegDeleteValue(Hive hive, const std::string& key, const std::string& name) {
    const std::string k = NormalizeKey(key);
    const std::string n = ValueLineName(name);
    if (!ValidKey(k) || n.empty())
        return false;
    // Deleting what is not there changes nothing and touches no file.
    const IniText current = LoadHive(hive);
    if (current.FindKey(FindKeySection(current, k), n) == IniText::npos)
        return true;
    return UpdateHive(hive, [&](IniText& ini) {
        return ini.EraseKeys(FindKeySection(ini, k),
                             [&n](const IniText::Line& l) { return base::EqualNoCase(l.name, n); }) > 0;
    });
}

}  // namespace platform
