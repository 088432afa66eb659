// Test data that differs from byte to byte and from seed to seed, so that a byte written to the
// wrong place or read from the wrong sector shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fwtest {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

}  // namespace fwtest
