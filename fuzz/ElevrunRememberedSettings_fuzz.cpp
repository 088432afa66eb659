// The elevation library's remembered-settings file: any content reads without harm; every value
// that reads back as a text is stored again and read back the same, and the stored form of a text
// decodes to that text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "elevrun/RememberedSettings.h"
#include "fuzz/FuzzSupport.h"

using elevrun::RememberedSettings;

// Writes the input as the settings file and loads three roles from it for one fixed user. A value
// that is found is converted to UTF-16, encoded and decoded in memory, then saved and loaded
// through the file. Both ways must return it, apart from the cut that the encoding makes at a NUL
// or at the length limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fwfuzz::Scratch("Elevrun.ini");
    fwfuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    const RememberedSettings settings(path, "alice");
    // Each role goes with the key its value is encoded under; the two flag roles share one.
    const struct {
        const char* role;
        uint16_t key;
    } roles[] = {
        {RememberedSettings::kUserRole, RememberedSettings::kUserKey},
        {RememberedSettings::kRememberRole, RememberedSettings::kFlagKey},
        {RememberedSettings::kForceDialogRole, RememberedSettings::kFlagKey},
    };
    for (const auto& r : roles) {
        // The default begins with a control byte so that an absent entry can be told from one that
        // holds an empty text.
        const std::string value = settings.Load("\x01missing", r.role, r.key);
        if (value == "\x01missing")
            continue;
        const std::u16string text = elevrun::ToUtf16(value);
        const std::optional<std::u16string> again = RememberedSettings::Decode(RememberedSettings::Encode(text, r.key), r.key);
        // The expected text ends at the first NUL or at the character limit, whichever comes
        // first. Without a NUL, find returns npos, the largest size, so min picks the limit.
        FW_FUZZ_CHECK(again && *again == text.substr(0, std::min(text.find(u'\0'), RememberedSettings::kMaxCharacters)),
                      "the stored form does not decode to the text: " + fwfuzz::Printable(value));
        // Save may refuse a value; only an accepted one has to read back.
        if (settings.Save(r.role, value, r.key)) {
            FW_FUZZ_CHECK(settings.Load("", r.role, r.key) == value,
                          "a stored value reads back changed: " + fwfuzz::Printable(value));
        }
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    // The suffix has to match the user name given to the settings object, or the entries would not
    // belong to that user.
    const std::string section = "[{6FC59734-AD23-44be-88F6-7ACB571B86D3}_alice]\n";
    const std::string user = RememberedSettings::EntryName(RememberedSettings::kUserRole) + "=" +
                             RememberedSettings::Encode(u"host\\bob", RememberedSettings::kUserKey) + "\n";
    const std::string flag = RememberedSettings::EntryName(RememberedSettings::kRememberRole) + "=" +
                             RememberedSettings::Encode(u"1", RememberedSettings::kFlagKey) + "\n";
    // The second seed drops the line end and the last two encoded characters and then ends the
    // line again, giving a damaged value in an otherwise regular file.
    return {section + user + flag, section + user.substr(0, user.size() - 3) + "\n", "", "[x]\na=b\n"};
}
