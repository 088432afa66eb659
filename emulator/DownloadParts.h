// The download in a writer's application area as the writer's firmware finds it: the application
// header at sector 0 of memory type 0x83 ("QVAP", the part count at byte 12, one 16-byte entry per
// part from byte 24: start sector, sector count, byte sum, attribute word), each part known by its
// attribute word.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/WriterMemory.h"
#include "emulator/WriterState.h"

namespace emulator {

// The attribute words the firmware knows.
enum : uint32_t {
    kPartDeviceInfo = 2,      // the device information; its download information follows the
                              // 512-byte parameter record
    kPartProgramLimit = 4,    // the program-limit bitmap
    kPartSerialNumber = 5,    // the serial numbers, each stored least significant byte first
    kPartFirmwareImage = 15,  // the writer firmware image of a firmware upgrade
};

struct PartSpan {
    uint64_t start = 0;  // sector of memory type 0x83
    uint64_t bytes = 0;  // whole sectors
};

class DownloadParts {
public:
    // Reads the header; a header that cannot be read leaves Readable() false.
    DownloadParts(WriterMemory& memory, const WriterState& state);

    bool Readable() const { return readable_; }
    // The application area holds a download ("QVAP" at its start).
    bool HasDownload() const { return download_; }
    // The first part of the attribute with sectors; nullopt without one.
    std::optional<PartSpan> Find(uint32_t attribute) const;

private:
    uint8_t header_[kSectorSize] = {};
    bool readable_ = false;
    bool download_ = false;
};

// A writer firmware image carries its version: the image starts with "QVFW" and holds the
// firmware version as a u16, least significant byte first, at byte 0x30 (the sample set's
// Firmware/QVFW_DFU.bin carries the program INI file's DFU_VERSION there).
inline constexpr uint32_t kFirmwareVersionOffset = 0x30;

struct DownloadedFirmware {
    bool readable = true;             // false: the application area could not be read
    std::optional<uint16_t> version;  // the version of the firmware image of the download
};
// The version of the firmware image that the download in the application area carries; none
// without a download, without a firmware image or for an image that carries no version.
DownloadedFirmware DownloadedFirmwareVersion(WriterMemory& memory, const WriterState& state);

}  // namespace emulator
