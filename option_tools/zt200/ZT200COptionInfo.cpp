/*
 * Reads definition files into lists of option entries and picks the one for a wanted body type.
 * FindDefinition sorts a folder's candidates and lets Load fill the same object from each until
 * the body type matches. Load clears the object, then hands each entry text to ParseOptionEntry.
 * Pointers from Find go stale once the entries are loaded or cleared again.
 */
#include "option_tools/zt200/ZT200COptionInfo.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/common/TextHelpers.h"
#include "platform/Profile.h"
#include "platform/base/AsciiCase.h"

namespace {

std::string ReadValue(const char* section, const std::string& key, const std::string& path) {
    char value[256];
    platform::GetPrivateProfileString(section, key.c_str(), "", value, sizeof value, path.c_str());
    return value;
}

}  // namespace

namespace zt200 {

// Up to three passes cut at commas and the last piece takes the rest. "WDOG ,0x806,3,1" gives the
// name "WDOG", address 0x806, bit 3 and value 1; "WDOG,5" ends in the second pass and leaves bit
// and value at 0.
tagOptionInfoParam ParseOptionEntry(const std::string& text) {
    std::string pieces[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces[i] = text.substr(std::min(start, text.size()));
            start = std::string::npos;
            break;
        }
        pieces[i] = text.substr(start, comma - start);
        start = comma + 1;
    }
    if (start != std::string::npos) {
        pieces[3] = text.substr(start);
    }
    std::string& name = pieces[0];
    // For an all-blank name the search gives npos, and npos + 1 wraps to 0, so the whole name is
    // erased.
    name.erase(name.find_last_not_of(' ') + 1);
    tagOptionInfoParam entry;
    entry.name = name.substr(0, CZT200COptionInfo::kMaxNameLength);
    entry.address = foundation::StringToUInt(pieces[1].c_str());
    entry.bit = foundation::StringToUInt(pieces[2].c_str());
    entry.value = foundation::StringToUInt(pieces[3].c_str());
    return entry;
}

}  // namespace zt200

void CZT200COptionInfo::Clear() {
    entries.clear();
    totalMaskOption = 0;
    bodyName.clear();
    bodyType.clear();
}

void CZT200COptionInfo::Load(const std::string& path) {
    Clear();
    bodyName = ReadValue("BodyInfo", "BodyName", path);
    bodyType = ReadValue("BodyInfo", "BodyType", path);
    totalMaskOption = foundation::StringToUInt(ReadValue("MaskOption", "TotalMaskOption", path).c_str());
    // totalMaskOption keeps the number from the file, so it can exceed entries.size() when the
    // limit applies.
    const uint32_t count = std::min(totalMaskOption, kMaxEntries);
    for (uint32_t i = 0; i < count; ++i) {
        entries.push_back(
            zt200::ParseOptionEntry(ReadValue("MaskOption", "Option" + std::to_string(i), path)));
    }
}

tagOptionInfoParam* CZT200COptionInfo::Find(const std::string& name) {
    for (tagOptionInfoParam& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const tagOptionInfoParam* CZT200COptionInfo::Find(const std::string& name) const {
    return const_cast<CZT200COptionInfo*>(this)->Find(name);
}

namespace zt200 {

bool FindDefinition(const std::string& folder, const std::string& bodyType, CZT200COptionInfo& definition) {
    definition.Clear();
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length test keeps size() - 4 from wrapping and leaves out a file named just ".cfg".
        if (name.size() > 4 && base::EqualNoCase(std::string_view(name).substr(name.size() - 4), ".cfg") &&
            it->is_regular_file(error)) {
            files.push_back(it->path().string());
        }
    }
    // Directory order is unspecified; sorting makes the choice repeatable when two files share a
    // body type.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        definition.Load(file);
        if (definition.bodyType == bodyType) {
            return true;
        }
        definition.Clear();
    }
    return false;
}

}  // namespace zt200
