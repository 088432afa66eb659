// The writer's 16-byte vendor command block built from its fields, for tests that send commands
// or compare what was sent.
#pragma once

#include <array>
#include <cstdint>

namespace fwtest {

using Cdb = std::array<uint8_t, 16>;

// Byte 0 opcode, 1 sub-code, 2-5 address, 6 memory type, 7-8 sector count, 10-13 second sector
// count (numbers big-endian), 14-15 the tag 'Q','V'.
Cdb MakeCdb(uint8_t opcode, uint8_t subCode, uint32_t address = 0, uint8_t memory = 0, uint16_t sectors = 0,
            uint32_t longSectors = 0);

}  // namespace fwtest
