// Registry hive files: reads of a key and value from any file, then one write. A value set is found
// again with its type, setting it again changes nothing, a deleted value is gone, and every other
// value stays as it was.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/IniText.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"

namespace {

using platform::Hive;

// The file written for each input and the calls under test must use the same hive.
constexpr Hive kHive = Hive::CurrentUser;

// One value as both typed readers saw it before the write. Keeping both answers, including "not
// found", means that a change of type is noticed as well as a change of content.
struct Value {
    std::string key, name;
    std::optional<uint32_t> dword;
    std::optional<std::string> text;
};

// Every value line of every section, as the readers see it (the first 64).
std::vector<Value> Snapshot(const std::string& file) {
    // The text passed in only supplies the names; the values come from the registry calls, which
    // read the hive file. The text must therefore be that file's current content, and the snapshot
    // must be taken before the write under test.
    const platform::IniText ini(file);
    std::vector<Value> values;
    const auto& lines = ini.Lines();
    std::string section;
    bool inSection = false;
    for (const auto& line : lines) {
        if (line.kind == platform::IniText::Kind::Section) {
            section = line.name;
            // Key lines before the first section belong to no key and are skipped.
            inSection = true;
        } else if (inSection && line.kind == platform::IniText::Kind::Key && values.size() < 64) {
            // The file spells a key's default value "@", while the calls take an empty name for
            // it.
            const std::string name = line.name == "@" ? std::string() : line.name;
            values.push_back({section, name, platform::RegGetDword(kHive, section, name),
                              platform::RegGetString(kHive, section, name)});
        }
    }
    return values;
}

}  // namespace

// libFuzzer calls this once before the first input, so the registry folder is set before any hive
// is touched. The last argument, 1, replaces a value already in the environment.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("FUSEWRIGHT_REGISTRY_DIR", fwfuzz::Scratch("registry").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    // All fields are read whatever the operation, so changing only the operation byte leaves the
    // other fields and the file content as they were.
    const uint8_t op = in.Byte();
    const std::string key = in.Text(60);
    const std::string name = in.Text(30);
    const std::string text = in.Text(200);
    const uint32_t number = in.U32();
    const std::string path = platform::RegistryFile(kHive);
    if (path.empty()) {
        return 0;
    }
    platform::MakeFolders(platform::FolderOf(path), 0700);
    fwfuzz::WriteFile(path, in.Rest());
    const std::string before = fwfuzz::ReadFile(path);

    // The key and name come from the input and need not occur in the file. The results are
    // dropped; the calls only have to cope with arbitrary content.
    platform::RegKeyExists(kHive, key);
    platform::RegGetDword(kHive, key, name);
    platform::RegGetString(kHive, key, name);
    const std::vector<Value> values = Snapshot(before);

    // Stays false when the operation refuses its arguments, which leads to the unchanged-file
    // check below.
    bool written = false;
    switch (op % 4) {
        case 0:
            written = platform::RegSetString(kHive, key, name, text);
            if (written) {
                FW_FUZZ_CHECK(platform::RegGetString(kHive, key, name) == text,
                              "the text set is not found again: " + fwfuzz::Printable(key) + " / " +
                                  fwfuzz::Printable(name));
                // The type must survive, not just the characters: a text such as "dword:0000000a"
                // must not come back as a number.
                FW_FUZZ_CHECK(!platform::RegGetDword(kHive, key, name), "a text reads as a number");
            }
            break;
        case 1:
            written = platform::RegSetDword(kHive, key, name, number);
            if (written) {
                FW_FUZZ_CHECK(platform::RegGetDword(kHive, key, name) == number,
                              "the number set is not found again: " + fwfuzz::Printable(key) + " / " +
                                  fwfuzz::Printable(name));
            }
            break;
        case 2:
            written = platform::RegDeleteValue(kHive, key, name);
            if (written) {
                // Both readers are asked, since the deleted value may have been of either type.
                FW_FUZZ_CHECK(
                    !platform::RegGetDword(kHive, key, name) && !platform::RegGetString(kHive, key, name),
                    "a deleted value is still there");
            }
            break;
        case 3:
            written = platform::RegCreateKey(kHive, key);
            if (written) {
                FW_FUZZ_CHECK(platform::RegKeyExists(kHive, key), "a created key does not exist");
            }
            break;
    }
    const std::string after = fwfuzz::ReadFile(path);
    // A refusal must leave the file the same byte for byte, and there is then nothing more to
    // compare.
    if (!written) {
        FW_FUZZ_CHECK(after == before, "a refused write changed the file");
        return 0;
    }
    // Deleting a value is exempt, so nothing is demanded of the key after it.
    FW_FUZZ_CHECK(platform::RegKeyExists(kHive, key) || op % 4 == 2, "the key of a value set does not exist");
    if (op % 4 <= 1) {
        // The same write again changes nothing.
        const bool again = op % 4 == 0 ? platform::RegSetString(kHive, key, name, text)
                                       : platform::RegSetDword(kHive, key, name, number);
        FW_FUZZ_CHECK(again && fwfuzz::ReadFile(path) == after,
                      "setting the same value again changed the file");
    }
    // Values of other names stay (a created key changes no value at all).
    auto canonical = [](const std::string& n) { return n.empty() ? std::string("@") : n; };
    for (const Value& v : values) {
        // Values with the written name are skipped under all keys, not only the one written to.
        // After setting DebugLevel, for example, DEBUGLEVEL is skipped in whichever section it
        // stands, while Path is still compared. Creating a key skips nothing.
        if (op % 4 != 3 && base::EqualNoCase(canonical(v.name), canonical(name))) {
            continue;
        }
        FW_FUZZ_CHECK(
            platform::RegGetDword(kHive, v.key, v.name) == v.dword &&
                platform::RegGetString(kHive, v.key, v.name) == v.text,
            "another value changed: " + fwfuzz::Printable(v.key) + " / " + fwfuzz::Printable(v.name));
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    // Covers a comment line, a number, a default value, and texts with escaped quotes, backslashes
    // and line ends.
    const std::string file =
        "; edited by hand\n"
        "[SOFTWARE\\Quorvane]\n"
        "DEBUGLEVEL=dword:0000000a\n"
        "Path=\"/opt/updater/run \\\"quoted\\\" \\\\ done\"\n"
        "@=\"default\"\n"
        "\n"
        "[SOFTWARE\\Quorvane\\OnlineUpdate]\n"
        "Url=\"https://example.invalid/update\"\n"
        "Lines=\"one\\ntwo\\r\\n\"\n";
    // The keys and names differ from the file in case, and one key ends in a backslash, so the
    // seeds reach the name matching early. The last case has a blank before the backslash and sets
    // a default value.
    const struct {
        uint8_t op;
        const char* key;
        const char* name;
        const char* text;
        uint32_t number;
    } cases[] = {
        {0, "SOFTWARE\\Quorvane", "Path", "/usr/bin/x \"y\"", 0},
        {1, "software\\quorvane\\", "DebugLevel", "", 7},
        {2, "SOFTWARE\\Quorvane\\OnlineUpdate", "url", "", 0},
        {3, "SOFTWARE\\New\\Key", "", "", 0},
        {0, "Key \\", "", "default value", 0},
    };
    std::vector<std::string> seeds;
    for (const auto& c : cases) {
        // The order and the limits 60, 30 and 200 must match the reads in the fuzz entry. The file
        // goes last because the entry takes whatever is left as its content.
        seeds.push_back(fwfuzz::SeedWriter()
                            .Byte(c.op)
                            .Text(c.key, 60)
                            .Text(c.name, 30)
                            .Text(c.text, 200)
                            .U32(c.number)
                            .Bytes(file)
                            .str());
    }
    return seeds;
}
