// The sense triples the writer answers with and the result codes they map to, for tests of every
// layer that turns a CHECK CONDITION into a code; and fixed-format sense data built from a triple.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fwtest {

struct SenseRow {
    uint8_t key, asc, ascq;
    uint16_t code;
};

// Every triple the writer defines, then a few it does not (0x8FFF), neighbours of defined ones.
std::span<const SenseRow> SenseTable();

// 18 bytes of fixed-format sense (response code 0x70, additional length 10).
std::vector<uint8_t> FixedSense(uint8_t key, uint8_t asc, uint8_t ascq);

}  // namespace fwtest
