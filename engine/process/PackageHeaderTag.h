// The mass-production package header DOWNLOADDATA.bin: 1,024 bytes that start with the tag
// "QVMP" and the version byte 3, the two fields it shares with the extension-export record. The
// rest of it belongs to the main program's export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

inline constexpr char kPackageHeaderFileName[] = "DOWNLOADDATA.bin";
inline constexpr uint32_t kPackageHeaderSize = 1024;
inline constexpr char kPackageHeaderTag[4] = {'Q', 'V', 'M', 'P'};
inline constexpr uint32_t kPackageHeaderTagOffset = 0;
inline constexpr uint8_t kPackageHeaderVersion = 3;
inline constexpr uint32_t kPackageHeaderVersionOffset = 4;

// Writes the tag and the version into a header of kPackageHeaderSize bytes.
inline void StampPackageHeaderTag(uint8_t* header) {
    std::memcpy(header + kPackageHeaderTagOffset, kPackageHeaderTag, sizeof kPackageHeaderTag);
    header[kPackageHeaderVersionOffset] = kPackageHeaderVersion;
}

// True when size bytes of data are enough to hold the tag and the version and carry both.
inline bool HasPackageHeaderTag(const uint8_t* data, size_t size) {
    return data != nullptr && size > kPackageHeaderVersionOffset &&
           std::memcmp(data + kPackageHeaderTagOffset, kPackageHeaderTag, sizeof kPackageHeaderTag) == 0 &&
           data[kPackageHeaderVersionOffset] == kPackageHeaderVersion;
}

}  // namespace engine
