// The support body lists and the version lists: INI files, possibly enciphered, that say which
// bodies and which writer firmware images the maker has verified. The program INI file names one
// main file of each kind and any number of special ones; the main window reads them all once at
// start-up.
//
// Every file goes through the engine's data-file decrypter first; a temporary plain copy it makes
// is deleted once it has been read, a file read directly is never touched. Counts are clamped to
// what the key formats can number before they size anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/agent/VersionListInfo.h"

namespace fusewright {

// The largest counts read: "VERSION_%04x" and "BodyName%03x" number this many keys.
inline constexpr uint32_t kMaxVersionCount = 0x10000;
inline constexpr uint32_t kMaxBodyCount = 0x1000;

struct VersionLists {
    std::string betaVersion;                   // [TOOLVERSION] BETAVERSION of the main file
    std::optional<tagVersionListInfo> record;  // for the agent; nothing when the count is 0
};

// 0, or 0xA0000003 when the main file has no entries or one of its (or a special file's) entries
// is empty. The record is filled either way when its count is above 0.
uint32_t LoadVersionList(const std::string& filePath, const std::vector<std::string>& specialFiles,
                         VersionLists& lists);

// Always 0. The names of the main file and then the special files, in order; nothing when there is
// none (the agent keeps its list). An empty name ends its file with a message box naming the key
// and the file.
uint32_t LoadSupportBodyList(const std::string& filePath, const std::vector<std::string>& specialFiles,
                             std::optional<std::vector<std::string>>& bodies);

}  // namespace fusewright
