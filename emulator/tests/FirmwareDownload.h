// The download a firmware upgrade leaves in the application area of a writer whose area starts at
// the flash's start, for the tests of its restart: the application header with one part, the
// firmware image (of the attribute given; 15 is the firmware image's) at the sector given, whose
// version sits at byte 0x30 after the image's tag. An image that does not fit in the flash is named
// by the header alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "platform/base/ByteOrder.h"

namespace fwtest {

inline void DownloadFirmware(emulator::Emulator& emu, const std::string& serial, const std::string& tag,
                             std::optional<uint16_t> version, uint32_t attribute = 15,
                             uint32_t sector = 0x80) {
    std::vector<uint8_t> header(512, 0xFF);
    std::copy_n("QVAP", 4, header.begin());
    base::StoreLe16(header.data() + 12, 30);
    for (uint32_t i = 0; i < 30; ++i) {
        uint8_t* entry = header.data() + 24 + 16 * i;
        base::StoreLe32(entry, sector);
        base::StoreLe32(entry + 4, i == 14 ? 8 : 0);
        base::StoreLe32(entry + 8, 0);
        base::StoreLe32(entry + 12, i == 14 ? attribute : 0);
    }
    std::vector<uint8_t> image(4096, 0xFF);
    std::copy(tag.begin(), tag.end(), image.begin());
    if (version) {
        base::StoreLe16(image.data() + 0x30, *version);
    }
    std::string error;
    if (uint64_t{sector} * emulator::kSectorSize + image.size() <= emulator::kFlashSize) {
        ASSERT_TRUE(
            emu.WriteMemory(serial, 0x83, sector, image.data(), static_cast<uint32_t>(image.size()), &error))
            << error;
    }
    ASSERT_TRUE(emu.WriteMemory(serial, 0x83, 0, header.data(), 512, &error)) << error;
}

}  // namespace fwtest
