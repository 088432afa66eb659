/*
 * Adds up the bytes of a buffer modulo 2^32, with a plain byte loop and, on x86-64, three vector
 * loops that differ in step width. Each vector loop takes whole steps of 64, 128 or 256 bytes,
 * folds its 64-bit lanes into one total and hands the remaining bytes, with the sum so far, to the
 * byte loop. Sum picks one of them on its first call and keeps that choice; on other processors it
 * is the byte loop alone.
 */
#include "foundation/common/ByteSum.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace foundation::bytesum {

uint32_t Plain(const uint8_t* buf, uint32_t len, uint32_t initial) {
    uint32_t sum = initial;
    for (uint32_t i = 0; i < len; ++i) {
        sum += buf[i];
    }
    return sum;
}

#if defined(__x86_64__)

// Four accumulators, so that the additions of one step do not wait for each other; what is left
// behind the last whole step is added byte by byte.
uint32_t Sse2(const uint8_t* buf, uint32_t len, uint32_t initial) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    uint32_t i = 0;
    // Subtracting avoids i + 64, which could wrap near 2^32; i never passes len, so len - i cannot
    // go below zero. With len 150 the loop runs at 0 and 64 and leaves 22 bytes.
    for (; len - i >= 64; i += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(buf + i);
        // The load accepts any alignment. Each group of 8 bytes adds at most 8 x 255 = 2040 to its
        // 64-bit lane, so no lane can overflow for a 32-bit length.
        a0 = _mm_add_epi64(a0, _mm_sad_epu8(_mm_loadu_si128(p), zero));
        a1 = _mm_add_epi64(a1, _mm_sad_epu8(_mm_loadu_si128(p + 1), zero));
        a2 = _mm_add_epi64(a2, _mm_sad_epu8(_mm_loadu_si128(p + 2), zero));
        a3 = _mm_add_epi64(a3, _mm_sad_epu8(_mm_loadu_si128(p + 3), zero));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes),
                     _mm_add_epi64(_mm_add_epi64(a0, a1), _mm_add_epi64(a2, a3)));
    const uint64_t total = lanes[0] + lanes[1];
    // Cutting the total to 32 bits loses nothing in a sum modulo 2^32.
    return Plain(buf + i, len - i, initial + static_cast<uint32_t>(total));
}

__attribute__((target("avx2"))) uint32_t Avx2(const uint8_t* buf, uint32_t len, uint32_t initial) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    uint32_t i = 0;
    for (; len - i >= 128; i += 128) {
        const auto* p = reinterpret_cast<const __m256i*>(buf + i);
        a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(_mm256_loadu_si256(p), zero));
        a1 = _mm256_add_epi64(a1, _mm256_sad_epu8(_mm256_loadu_si256(p + 1), zero));
        a2 = _mm256_add_epi64(a2, _mm256_sad_epu8(_mm256_loadu_si256(p + 2), zero));
        a3 = _mm256_add_epi64(a3, _mm256_sad_epu8(_mm256_loadu_si256(p + 3), zero));
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes),
                        _mm256_add_epi64(_mm256_add_epi64(a0, a1), _mm256_add_epi64(a2, a3)));
    const uint64_t total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return Plain(buf + i, len - i, initial + static_cast<uint32_t>(total));
}

__attribute__((target("avx512f,avx512bw"))) uint32_t Avx512(const uint8_t* buf, uint32_t len,
                                                            uint32_t initial) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    uint32_t i = 0;
    for (; len - i >= 256; i += 256) {
        // A byte pointer, so the offsets below count bytes and not vectors as in the narrower
        // forms.
        const uint8_t* p = buf + i;
        a0 = _mm512_add_epi64(a0, _mm512_sad_epu8(_mm512_loadu_si512(p), zero));
        a1 = _mm512_add_epi64(a1, _mm512_sad_epu8(_mm512_loadu_si512(p + 64), zero));
        a2 = _mm512_add_epi64(a2, _mm512_sad_epu8(_mm512_loadu_si512(p + 128), zero));
        a3 = _mm512_add_epi64(a3, _mm512_sad_epu8(_mm512_loadu_si512(p + 192), zero));
    }
    uint64_t lanes[8];
    _mm512_storeu_si512(lanes, _mm512_add_epi64(_mm512_add_epi64(a0, a1), _mm512_add_epi64(a2, a3)));
    uint64_t total = 0;
    for (const uint64_t lane : lanes) {
        total += lane;
    }
    return Plain(buf + i, len - i, initial + static_cast<uint32_t>(total));
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool HasAvx512() {
    __builtin_cpu_init();
    // The 512-bit byte differences need avx512bw, the loads and additions avx512f.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#endif

uint32_t Sum(const uint8_t* buf, uint32_t len, uint32_t initial) {
#if defined(__x86_64__)
    using Form = uint32_t (*)(const uint8_t*, uint32_t, uint32_t);
    // A local static is initialised once, even when several threads make the first call together.
    static const Form form = HasAvx512() ? Avx512 : HasAvx2() ? Avx2 : Sse2;
    return form(buf, len, initial);
#else
    return Plain(buf, len, initial);
#endif
}

}  // namespace foundation::bytesum
