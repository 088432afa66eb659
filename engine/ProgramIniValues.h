// Value forms of the program INI file (DeviceInfo/Fusewright.ini) that both programs read: the
// [APPPART] part entries and the image paths of [FILE], whose values name a file without its
// extension.
#pragma once

#include <string>
#include <string_view>

#include "engine/PartInfoHeader.h"

namespace engine {

// The value of the key as the profile reader gives it, cut to 259 characters; empty when the key
// is missing.
std::string ReadProgramIniValue(const std::string& iniPath, const char* section, const char* key);
// A [FILE] value with every '\' turned into '/'.
std::string ReadProgramIniPath(const std::string& iniPath, const char* key);

// True when the text is one of the download image's part names, without regard to case.
bool IsPartNameNoCase(std::string_view name);

// One [APPPART] value into slot of header: "name,0xCC,0xAAAAAAAA", read by position (the name up
// to the first ',', the code from the third character behind it up to its ',', the attribute from
// the third character behind that), both numbers hexadecimal digit by digit without a check of the
// digits. A name that is not a part name, or a slot outside the header, changes nothing.
void ParsePartInfoValue(const std::string& value, int slot, tagPartInfoHeader& header);

// folder + value + ".bin" when that file exists, else folder + value + ".hdb".
std::string FullImagePath(const std::string& folder, const std::string& value);
// The same without the folder in front (the path stays relative to it).
std::string RelativeImagePath(const std::string& folder, const std::string& value);

}  // namespace engine
