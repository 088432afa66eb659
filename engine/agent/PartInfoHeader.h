// The part list of the download image as the main window reads it from its INI file: for each of
// the 30 part indexes a part name (one of the download image's part names, empty for an index
// without a part), a code byte and an attribute word. The window owns it; the agent keeps a
// pointer to it.
#pragma once

#include <cstdint>

#include "foundation/common/CLString.h"

struct tagPartInfoHeader {
    static constexpr int kPartCount = 30;

    C_CLString PartName[kPartCount];
    uint8_t PartCode[kPartCount] = {};
    uint32_t PartAttribute[kPartCount] = {};
};
