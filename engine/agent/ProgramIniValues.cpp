/*
 * Reads single values of an INI file and turns them into part entries and image paths. Each read
 * goes back to the file through the profile reader, and nothing is cached. Part entries are cut by
 * character position, and their name is checked before the header is touched. Image paths depend
 * on which files exist at the time of the call.
 */
#include "engine/agent/ProgramIniValues.h"

#include <algorithm>
#include <iterator>

#include "engine/agent/PartNameList.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "platform/Profile.h"
#include "platform/base/AsciiCase.h"

namespace engine {
namespace {

// "From position n on" as the text classes give it: empty when n lies past the end.
std::string From(const std::string& text, size_t n) {
    // The guard matters because substr throws when the start lies past the end, as for the value
    // "AB", where the start is 3.
    return n < text.size() ? text.substr(n) : std::string();
}
// "Up to the first ','": empty when there is none.
std::string UpToComma(const std::string& text) {
    const size_t comma = text.find(',');
    return comma == std::string::npos ? std::string() : text.substr(0, comma);
}

bool BinExists(const std::string& folder, const std::string& value) {
    return foundation::FileExists((folder + value + ".bin").c_str()) != 0;
}

// Values are read into a buffer of this size, so a longer value is cut to 259 characters.
constexpr uint32_t kValueBuffer = 260;

}  // namespace

std::string ReadProgramIniValue(const std::string& iniPath, const char* section, const char* key) {
    char buffer[kValueBuffer] = {};
    platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, iniPath.c_str());
    return buffer;
}

std::string ReadProgramIniPath(const std::string& iniPath, const char* key) {
    std::string value = ReadProgramIniValue(iniPath, "FILE", key);
    std::replace(value.begin(), value.end(), '\\', '/');
    return value;
}

bool IsPartNameNoCase(std::string_view name) {
    return std::any_of(std::begin(kPartNameList), std::end(kPartNameList),
                       [&](const char* known) { return base::EqualNoCase(known, name); });
}

void ParsePartInfoValue(const std::string& value, int slot, tagPartInfoHeader& header) {
    if (slot < 0 || slot >= tagPartInfoHeader::kPartCount) {
        return;
    }
    const std::string name = UpToComma(value);
    // The 3 skips ",0x": "FIRMWARE,0x0A,0x00000001" has a name of 8 characters, so rest starts at
    // 11 as "0A,0x00000001", and attribute starts at 5 within rest.
    const std::string rest = From(value, name.size() + 3);
    const std::string code = UpToComma(rest);
    const std::string attribute = From(rest, code.size() + 3);
    // A value without a comma gives an empty name and also stops here, leaving the slot's earlier
    // contents.
    if (!IsPartNameNoCase(name)) {
        return;
    }
    const CFusewrightCommon& common = CFusewrightCommon::Current();
    header.PartName[slot] = name;
    header.PartCode[slot] = static_cast<uint8_t>(common.HexToDecimal(C_CLString(code)));
    header.PartAttribute[slot] = static_cast<uint32_t>(common.HexToDecimal(C_CLString(attribute)));
}

std::string FullImagePath(const std::string& folder, const std::string& value) {
    return folder + RelativeImagePath(folder, value);
}

// Only the ".bin" file is looked for; the ".hdb" path is returned even when neither exists.
std::string RelativeImagePath(const std::string& folder, const std::string& value) {
    return BinExists(folder, value) ? value + ".bin" : value + ".hdb";
}

}  // namespace engine
