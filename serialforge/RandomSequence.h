// The generator's random numbers: the classic 15-bit linear congruential sequence
// (x = x * 214013 + 2531011 modulo 2^32, each value (x >> 16) & 0x7FFF, so seed 1 starts
// 41, 18467, 6334), which the generator's arithmetic is built around. The seed comes from the
// operating system's random source, so two runs started in the same second differ.
#pragma once

#include <cstdint>

namespace serialforge {

class RandomSequence {
public:
    static constexpr uint32_t kMax = 0x7FFF;

    explicit RandomSequence(uint32_t seed) : state_(seed) {}

    // The next value, 0 to kMax.
    uint32_t Next() {
        state_ = state_ * 214013u + 2531011u;  // unsigned: wraps modulo 2^32
        return (state_ >> 16) & kMax;
    }

    // A seed from the operating system's random source.
    static uint32_t SystemSeed();

private:
    uint32_t state_;
};

}  // namespace serialforge
