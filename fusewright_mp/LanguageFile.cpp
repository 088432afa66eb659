/*
 * Replaces built-in texts with those of one language section in the package's INI file.
 * LoadLanguageTable forms the section name and walks the numbered keys, ParseLanguageEntry splits
 * each value, and Apply sends the text to the message table or to the window's sink. Each entry
 * takes effect as soon as it is read, and nothing is rolled back when a later one fails. An entry
 * refused for its conversion specifiers is logged and does not change the load's result.
 */
#include "fusewright_mp/LanguageFile.h"

#include <cstdio>

#include "foundation/common/FileHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright_mp/ConversionFormats.h"
#include "fusewright_mp/MPLog.h"
#include "platform/Profile.h"

namespace fusewright_mp {
namespace {

// Values are read into a buffer of this size, so a longer value is cut to 259 characters.
constexpr uint32_t kValueBuffer = 260;

// The default is an empty string, so callers cannot tell an absent key from an empty value.
std::string Value(const char* section, const char* key, const std::string& path) {
    char buffer[kValueBuffer] = {};
    platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, path.c_str());
    return buffer;
}

// The built-in format of a label control, or null for any other control.
const char* LabelFormat(uint32_t id) {
    switch (id) {
    case kTopSideMarkLabel:
        return kTopSideMarkFormat;
    case kProgramFileNameLabel:
        return kProgramFileNameFormat;
    case kCheckSumLabel:
        return kCheckSumFormat;
    default:
        return nullptr;
    }
}

void Apply(const LanguageEntry& entry, CMessageTable& table, const ControlTextSink& setControlText) {
    if (entry.kind == 1) {
        const char* format = LabelFormat(entry.id);
        // A control without a built-in format takes its text unchecked; only the three labels are
        // compared.
        if (format != nullptr && !SameConversionSpecifiers(entry.text, format)) {
            Log(2, "**** Language entry for control %u refused: its format differs ****", entry.id);
            return;
        }
        if (setControlText) {
            setControlText(static_cast<int>(entry.id), entry.text);
        }
    } else if (entry.kind == 2 && entry.id < CMessageTable::kCount) {
        // The bound was tested on the unsigned id before this cast, so an id past the table is
        // dropped without a log line, and false from Set can only mean differing specifiers.
        if (!table.Set(static_cast<int>(entry.id), entry.text)) {
            Log(2, "**** Language entry for message %u refused: its format differs ****", entry.id);
        }
    }
}

}  // namespace

bool ParseLanguageEntry(const std::string& value, LanguageEntry& entry) {
    const size_t first = value.find(',');
    // Passes npos on when there is no first comma, so the one test below covers both missing
    // commas.
    const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    entry.kind = foundation::StringToUInt(value.substr(0, first).c_str());
    entry.id = foundation::StringToUInt(value.substr(first + 1, second - first - 1).c_str());
    // Skips the comma and the opening quote. For 1,1146,"Mark" the second comma is at 6, start is
    // 8 and the size 13, so 13 - 1 - 8 = 4 characters are taken: Mark. The test against size also
    // keeps that unsigned subtraction from wrapping on a value that ends early.
    const size_t start = second + 2;
    entry.text = start < value.size() ? value.substr(start, value.size() - 1 - start) : std::string();
    return true;
}

uint32_t LoadLanguageTable(const std::string& programFolder, uint32_t languageId, CMessageTable& table,
                           const ControlTextSink& setControlText) {
    Log(2, "=> CFusewrightMPDlg::LoadLanguageTable(), dwLanguageID = %u", languageId);
    const std::string path = programFolder + "DeviceInfo/Language.ini";
    uint32_t result = 0;
    if (foundation::FileExists(path.c_str()) == 0) {
        result = kLoadFileFailed;
    } else {
        char section[16];
        std::snprintf(section, sizeof section, "0x%04X", languageId);
        const uint32_t count = foundation::StringToUInt(Value(section, "COUNT", path).c_str());
        for (uint32_t i = 0; i < count; ++i) {
            char key[16];
            // Keys count in hexadecimal: the entry for i = 10 stands under 0000A.
            std::snprintf(key, sizeof key, "%05X", i);
            const std::string value = Value(section, key, path);
            if (value.empty()) {
                result = kLoadFileFailed;
                break;
            }
            LanguageEntry entry;
            // A value with too few commas is skipped and the loop goes on, unlike an empty one,
            // which ends it.
            if (ParseLanguageEntry(value, entry)) {
                Apply(entry, table, setControlText);
            }
        }
    }
    Log(2, "<= CFusewrightMPDlg::LoadLanguageTable(), dwRetVal = 0x%08X", result);
    return result;
}

}  // namespace fusewright_mp
