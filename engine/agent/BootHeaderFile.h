// The boot-header image as the agent reads it: the little-endian word at byte 0x110 is the
// sector offset between the writer's flash and its application area.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr uint32_t kBootHeaderSectorOffsetField = 0x110;
// The part of the image that is read; what a shorter file lacks reads as 0xFF.
inline constexpr uint32_t kBootHeaderReadLength = 0x202;

enum class BootHeaderRead {
    Read,      // the offset was taken from the file
    Missing,   // the file cannot be opened or read
    TooShort,  // the file ends before the end of the offset field
};

// Reads the sector offset of the boot-header image at path into *offset. *offset is changed only
// when the result is Read; nothing beyond the file's end is ever taken for the offset.
BootHeaderRead ReadBootHeaderSectorOffset(const char* path, uint32_t* offset);

}  // namespace engine
