/*
 * Pulls one 32-bit little-endian field out of a bounded read of a file, and reports an unopenable,
 * unreadable or short file instead.
 */
#include "engine/agent/BootHeaderFile.h"

#include <cstdio>
#include <cstring>

#include "foundation/common/FileHelpers.h"
#include "platform/base/ByteOrder.h"

namespace engine {

BootHeaderRead ReadBootHeaderSectorOffset(const char* path, uint32_t* offset) {
    FILE* file = foundation::FileOpen(path, "rb");
    if (file == nullptr) {
        return BootHeaderRead::Missing;
    }
    uint8_t image[kBootHeaderReadLength];
    std::memset(image, 0xFF, sizeof image);
    const size_t got = std::fread(image, 1, sizeof image, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return BootHeaderRead::Missing;
    }
    // The field ends at 0x110 + 4 = 0x114, so a file of 0x113 bytes is TooShort and *offset keeps
    // its value.
    if (got < kBootHeaderSectorOffsetField + 4) {
        return BootHeaderRead::TooShort;
    }
    *offset = base::LoadLe32(image + kBootHeaderSectorOffsetField);
    return BootHeaderRead::Read;
}

}  // namespace engine
