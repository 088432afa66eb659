// What an emulated legacy board answers: the standard commands (TEST UNIT READY, INQUIRY, MODE
// SENSE(6)), the authentication exchange, the 0xF0 table reads and the 0xFD board commands.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoardState.h"
#include "emulator/LegacyMemory.h"

namespace emulator {

struct LegacyCommandContext {
    LegacyBoardState& state;
    LegacyMemory& memory;
    const uint8_t* cdb;
    uint8_t cdbLength;
    bool cdromUnit;  // the command came through the board's CD-ROM unit
    Direction direction;
    uint8_t* data;
    uint32_t length;
};

ScsiOutcome RunLegacyCommand(LegacyCommandContext& context);
// The log's decoded form of a block.
std::string DecodeLegacyCommand(const uint8_t* cdb, uint8_t cdbLength);

}  // namespace emulator
