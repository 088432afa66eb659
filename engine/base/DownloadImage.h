// The download image: a 512-byte application header ("QVAP" from its template) with a table of
// 30 parts, followed by the parts in 512-byte sectors, each starting on a 64 KB boundary, the first
// at 64 KB. The writer keeps it in its application area; the header, written last, makes it valid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kAppHeaderSize = 512;
inline constexpr uint32_t kAppPartCount = 30;
// Parts start on multiples of this many sectors (64 KB); the first one at the first multiple.
inline constexpr uint32_t kPartAlignSectors = 128;
inline constexpr uint32_t kFirstPartSector = 128;
// Header fields.
inline constexpr uint32_t kAppHeaderTemplateSectors = 6;  // u8
inline constexpr uint32_t kAppHeaderImageSectors = 8;     // u32
inline constexpr uint32_t kAppHeaderPartCount = 12;       // u16
inline constexpr uint32_t kAppHeaderImageSum = 20;        // u32
inline constexpr uint32_t kAppHeaderPartTable = 24;
inline constexpr uint32_t kAppPartEntrySize = 16;
// The writer's user area starts at this flash sector (the application area ends before it).
inline constexpr uint32_t kUserAreaFlashSector = 0xFF00;
// The most the application area holds, in bytes: no image, and no program in it, is larger.
inline constexpr uint64_t kApplicationAreaSize = uint64_t{kUserAreaFlashSector} * kSectorSize;
// The name of the debug copy of the image in the private temporary folder.
inline constexpr char kDebugImageFileName[] = "ScribeII_SPI_AppArea.bin";

// Saves a debug copy of an image at the path (a new file is private to the user), replacing an
// old one only when the copy is complete. False when it cannot be written whole.
bool SaveDebugImage(const std::string& path, const uint8_t* data, size_t size);

}  // namespace engine

// One part of the table: where it lies in sectors, its byte sum and the attribute of the INI file.
struct tagAppPartEntry {
    uint32_t dwStartSector = 0;
    uint32_t dwSectorCount = 0;
    uint32_t dwCheckSum = 0;
    uint32_t dwAttribute = 0;

    // Entry index of the header (kAppHeaderSize bytes).
    static tagAppPartEntry Load(const uint8_t* header, uint32_t index);
    void Store(uint8_t* header, uint32_t index) const;
};

// The application header. The bytes no field names keep what the template holds there.
struct tagAppHeader {
    std::array<char, 4> szTag{};                                 // 0: "QVAP"
    std::array<uint8_t, 2> abTemplate4{};                        // 4
    uint8_t byTemplateSectors = 0;                               // 6: the template file's sectors, rounded up
    uint8_t byTemplate7 = 0;                                     // 7
    uint32_t dwImageSectors = 0;                                 // 8: the whole image
    uint16_t wPartCount = 0;                                     // 12: always kAppPartCount
    std::array<uint8_t, 6> abTemplate14{};                       // 14
    uint32_t dwImageCheckSum = 0;                                // 20: byte sum of the whole image
    std::array<tagAppPartEntry, engine::kAppPartCount> Parts{};  // 24
    std::array<uint8_t, 8> abTemplate504{};                      // 504

    // From and to kAppHeaderSize bytes; every byte is one of a field's.
    static tagAppHeader Load(const uint8_t* in);
    void Store(uint8_t* out) const;
};
static_assert(engine::kAppHeaderPartTable + engine::kAppPartCount * engine::kAppPartEntrySize + 8 ==
              engine::kAppHeaderSize);
