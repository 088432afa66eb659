// The download a writer's standalone programming runs from, for the tests of `program`, in the
// application area of a writer whose area starts at the flash's start: the application header at
// sector 0 with the device information (attribute 2) at sector 128, the program-limit bitmap (4)
// at 256 with limit programs left, and two serial numbers of two bytes (5) at 384, 1234 and 5678.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/Emulator.h"

namespace fwtest {

inline void StoreDownload(emulator::Emulator& emu, const std::string& serial, uint32_t limit) {
    std::vector<uint8_t> header(512, 0);
    std::memcpy(header.data(), "QVAP", 4);
    header[8] = 0x81, header[9] = 0x01;  // 385 sectors
    header[12] = 3;
    const uint32_t entries[3][2] = {{128, 2}, {256, 4}, {384, 5}};
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* e = header.data() + 24 + 16 * i;
        e[0] = static_cast<uint8_t>(entries[i][0]), e[1] = static_cast<uint8_t>(entries[i][0] >> 8);
        e[4] = 2;
        e[12] = static_cast<uint8_t>(entries[i][1]);
    }
    ASSERT_TRUE(emu.WriteMemory(serial, 0x83, 0, header.data(), 512));
    std::vector<uint8_t> info(512, 0);
    info[0] = static_cast<uint8_t>(limit);
    info[4] = 1;     // serial numbers chosen
    info[0xA3] = 2;  // two bytes each
    info[0xA8] = 2;  // two of them
    ASSERT_TRUE(emu.WriteMemory(serial, 0x83, 129, info.data(), 512));
    std::vector<uint8_t> bitmap(512, 0);
    bitmap[0] = static_cast<uint8_t>((1u << limit) - 1);
    ASSERT_TRUE(emu.WriteMemory(serial, 0x83, 256, bitmap.data(), 512));
    std::vector<uint8_t> serials(512, 0);
    serials[0] = 0x34, serials[1] = 0x12, serials[2] = 0x78, serials[3] = 0x56;
    ASSERT_TRUE(emu.WriteMemory(serial, 0x83, 384, serials.data(), 512));
}

}  // namespace fwtest
