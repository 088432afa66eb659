// The firmware version list of the program: a slot count and four parallel columns, one element
// per slot: the firmware image's base name, its expected HDB version, the expected byte sum of
// its HDB file, and the version found on disk (equal to the expected version until the firmware
// check finds another). Slots beyond the valid entries hold an empty name and zeros.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/common/CLString.h"

struct tagVersionListInfo {
    uint32_t dwCount = 0;
    std::vector<C_CLString> FileName;
    std::vector<uint32_t> HDBVersion;
    std::vector<uint32_t> CheckSum;
    std::vector<uint32_t> FoundVersion;
};
