// One ZT200 definition file (".cfg", INI): which option bits of an image carry which option,
// for unconverted images ("Source") or converted ones ("Destination").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry: "name, address, bit, value".
struct tagOptionInfoParam {
    std::string name;  // at most 31 characters
    uint32_t address = 0;
    uint32_t bit = 0;
    uint32_t value = 0;
};

class CZT200COptionInfo {
public:
    // Longer names are cut to this many characters.
    static constexpr size_t kMaxNameLength = 31;
    // A definition holds at most this many entries; a larger count reads the first ones only.
    static constexpr uint32_t kMaxEntries = 1024;

    // Reads the file; a missing file reads as empty. Replaces what was held.
    void Load(const std::string& path);
    void Clear();

    // The first entry of that name (exact compare), or null.
    tagOptionInfoParam* Find(const std::string& name);
    const tagOptionInfoParam* Find(const std::string& name) const;

    std::vector<tagOptionInfoParam> entries;
    uint32_t totalMaskOption = 0;
    std::string bodyName;
    std::string bodyType;
};

namespace zt200 {

// An entry text: split at its first three commas; the name loses trailing blanks, the numbers
// are hexadecimal after "0x", else decimal; a missing piece reads as 0.
tagOptionInfoParam ParseOptionEntry(const std::string& text);

// Goes through the folder's "*.cfg" files sorted by name (without changing the current folder)
// and keeps the first whose body type is the wanted one. Without one the definition stays empty
// and the result is false.
bool FindDefinition(const std::string& folder, const std::string& bodyType, CZT200COptionInfo& definition);

}  // namespace zt200
