// The byte sum of a buffer, the inner loop of the file byte sum, where reading a file in the page
// cache leaves little time for anything else. On x86-64 it is built for each vector unit the
// processor family has and the widest one present is picked once; every form gives the same sum.
#pragma once

#include <cstdint>

namespace foundation::bytesum {

// initial plus every byte, modulo 2^32.
uint32_t Plain(const uint8_t* buf, uint32_t len, uint32_t initial);

#if defined(__x86_64__)
// The same sum, eight bytes at a time into 64-bit lanes (the sum of absolute differences against
// zero), four lanes of vectors of 16, 32 or 64 bytes. Sse2 runs everywhere; call the others only
// when their test says the processor has them.
uint32_t Sse2(const uint8_t* buf, uint32_t len, uint32_t initial);
uint32_t Avx2(const uint8_t* buf, uint32_t len, uint32_t initial);
uint32_t Avx512(const uint8_t* buf, uint32_t len, uint32_t initial);
bool HasAvx2();
bool HasAvx512();
#endif

// The widest form the processor runs.
uint32_t Sum(const uint8_t* buf, uint32_t len, uint32_t initial);

}  // namespace foundation::bytesum
