// Option bits. A block starts as all 0xFF; a choice of value 0 clears its bit, any other value
// (1, or -1 for no choice) leaves it set.
#pragma once

#include <cstdint>

namespace optiontools {

constexpr void ClearIfZero(uint8_t& byte, int bit, int value) {
    if (value == 0) {
        byte = static_cast<uint8_t>(byte & ~(1u << bit));
    }
}

constexpr void SetBitTo(uint8_t& byte, int bit, bool set) {
    byte = static_cast<uint8_t>(set ? byte | (1u << bit) : byte & ~(1u << bit));
}

constexpr int BitOf(uint8_t byte, int bit) {
    return (byte >> bit) & 1;
}

}  // namespace optiontools
