// Value forms of the program INI file (DeviceInfo/Fusewright.ini) that both programs read: the
// [APPPART] part entries and the image paths of [FILE], whose values name a file without its
// extension.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/agent/PartInfoHeader.h"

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

// The program INI file of a program folder, read key by key: values, [FILE] paths and the full
// forms of the paths, which name files inside the folder (folder ends with its separator).
class ProgramIniReader {
public:
    ProgramIniReader(std::string folder, std::string iniPath)
        : folder_(std::move(folder)), path_(std::move(iniPath)) {}

    std::string Value(const char* section, const char* key) const {
        return ReadProgramIniValue(path_, section, key);
    }
    std::string PathValue(const char* key) const { return ReadProgramIniPath(path_, key); }
    std::string Full(const std::string& value) const { return folder_ + value; }
    std::string FullImage(const std::string& value) const { return FullImagePath(folder_, value); }
    std::string RelativeImage(const std::string& value) const { return RelativeImagePath(folder_, value); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};

}  // namespace engine
