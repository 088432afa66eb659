/*
 * Derives repeatable bytes from the seed with a linear congruential generator.
 */
#include "platform/testing/Pattern.h"

namespace fwtest {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& byte : data) {
        x = x * 1103515245u + 12345;
        // The lowest bits of x repeat after short cycles.
        byte = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

}  // namespace fwtest
