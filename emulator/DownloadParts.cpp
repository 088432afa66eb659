/*
 * Reads the application header once, then looks parts up in that copy by attribute. The firmware
 * version is found by following the image part's start sector to the image's own first sector.
 */
#include "emulator/DownloadParts.h"

#include <algorithm>
#include <cstring>

#include "platform/base/ByteOrder.h"

namespace emulator {
namespace {

// The entries end at 24 + 30 * 16 = 504, inside the header's single sector.
constexpr uint32_t kHeaderPartCount = 30;
constexpr uint32_t kHeaderPartCountField = 12;
constexpr uint32_t kHeaderFirstEntry = 24;
constexpr uint32_t kHeaderEntrySize = 16;

}  // namespace

DownloadParts::DownloadParts(WriterMemory& memory, const WriterState& state) {
    readable_ =
        memory.Read(kMemFlashSectors, 0, state.sectorOffset, header_, sizeof header_) == MemoryResult::Ok;
    download_ = readable_ && std::memcmp(header_, "QVAP", 4) == 0;
}

std::optional<PartSpan> DownloadParts::Find(uint32_t attribute) const {
    if (!download_) {
        return std::nullopt;
    }
    // The count comes from the flash and is capped, so a larger one cannot lead past header_.
    const uint32_t parts =
        std::min<uint32_t>(base::LoadLe16(header_ + kHeaderPartCountField), kHeaderPartCount);
    for (uint32_t i = 0; i < parts; ++i) {
        const uint8_t* entry = header_ + kHeaderFirstEntry + kHeaderEntrySize * i;
        // An entry without sectors is passed over, and a later one with the same attribute can
        // still match.
        if (base::LoadLe32(entry + 4) != 0 && base::LoadLe32(entry + 12) == attribute) {
            // Widened before multiplying: 0x800000 sectors of 512 bytes would overflow 32 bits.
            return PartSpan{base::LoadLe32(entry), uint64_t{base::LoadLe32(entry + 4)} * kSectorSize};
        }
    }
    return std::nullopt;
}

DownloadedFirmware DownloadedFirmwareVersion(WriterMemory& memory, const WriterState& state) {
    DownloadedFirmware found;
    const DownloadParts parts(memory, state);
    const std::optional<PartSpan> image = parts.Find(kPartFirmwareImage);
    // Find gives nullopt for an unreadable header too; readable tells the two cases apart.
    if (!parts.Readable() || !image) {
        found.readable = parts.Readable();
        return found;
    }
    uint8_t head[kSectorSize];
    if (memory.Read(kMemFlashSectors, image->start, state.sectorOffset, head, sizeof head) !=
        MemoryResult::Ok) {
        found.readable = false;
        return found;
    }
    // Without the mark the version stays empty but readable stays true, and Restart keeps the
    // current firmware.
    if (std::memcmp(head, "QVFW", 4) == 0) {
        found.version = base::LoadLe16(head + kFirmwareVersionOffset);
    }
    return found;
}

}  // namespace emulator
