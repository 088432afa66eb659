// Zip archives whose one entry inflates to far more than the archive holds: zeros deflated by hand
// (one literal, then matches of 258 bytes at distance 1, 13 bits each), so that an entry of 2 GiB
// is about 13 MB and is built in a few milliseconds. The entry is deflated and not encrypted (a
// reader given a password reads it all the same); the size the archive records for it is the
// caller's, which may understate the real one. Its CRC is not that of the content: a reader that
// stops where it should never gets to it. Header-only, so that fuzz harnesses take it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fwtest {

// A raw deflate stream (one fixed-Huffman block) of 1 + 258 x matches + literals zero bytes (the
// literals, 8 bits each, come last).
inline std::vector<uint8_t> DeflatedZeros(uint64_t matches, unsigned literals = 0) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(matches * 13 / 8 + 16));
    uint64_t bits = 0;
    unsigned count = 0;
    const auto put = [&](uint32_t value, unsigned n) {  // value's n low bits, first bit lowest
        bits |= uint64_t{value} << count;
        count += n;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    // Huffman codes go most significant bit first.
    const auto code = [&](uint32_t value, unsigned n) {
        uint32_t reversed = 0;
        for (unsigned i = 0; i < n; ++i) {
            reversed |= ((value >> i) & 1u) << (n - 1 - i);
        }
        put(reversed, n);
    };
    put(1, 1);      // last block
    put(1, 2);      // fixed Huffman codes
    code(0x30, 8);  // the literal 0
    // Length 258 is symbol 285 (8 bits, 0xC5); distance 1 is distance code 0 (5 bits).
    uint32_t match = 0;
    for (unsigned i = 0; i < 8; ++i) {
        match |= ((0xC5u >> i) & 1u) << (7 - i);
    }
    // After the first match the stream is on a byte boundary (3 + 8 + 13 bits), and eight matches
    // take exactly 13 bytes: those are repeated as a whole.
    uint64_t left = matches;
    if (left > 0) {
        put(match, 13);
        --left;
    }
    if (left >= 8) {
        const size_t start = out.size();
        for (int i = 0; i < 8; ++i) {
            put(match, 13);
        }
        // The copies double what is there each time.
        const size_t blocks = static_cast<size_t>(left / 8);
        const size_t total = blocks * 13;
        left -= uint64_t{blocks} * 8;
        out.resize(start + total);
        for (size_t have = 13; have < total;) {
            const size_t n = have < total - have ? have : total - have;
            std::memcpy(out.data() + start + have, out.data() + start, n);
            have += n;
        }
    }
    for (; left > 0; --left) {
        put(match, 13);
    }
    for (unsigned i = 0; i < literals; ++i) {
        code(0x30, 8);
    }
    code(0, 7);  // end of block
    if (count > 0) {
        out.push_back(static_cast<uint8_t>(bits));
    }
    return out;
}

// The number of zero bytes DeflatedZeros(matches) inflates to.
inline uint64_t InflatedZeros(uint64_t matches) {
    return 1 + 258 * matches;
}

// A raw deflate stream of exactly bytes zero bytes (at least 1).
inline std::vector<uint8_t> DeflatedZerosOfSize(uint64_t bytes) {
    return DeflatedZeros((bytes - 1) / 258, static_cast<unsigned>((bytes - 1) % 258));
}

// A zip archive of one deflated entry named name whose data is rawDeflate, recorded as holding
// claimedSize bytes (at most 4 GiB - 1).
inline std::vector<uint8_t> ZipOfDeflated(const std::string& name, const std::vector<uint8_t>& rawDeflate,
                                          uint32_t claimedSize) {
    std::vector<uint8_t> zip;
    const auto u16 = [&](uint32_t v) {
        zip.push_back(static_cast<uint8_t>(v));
        zip.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t compressed = static_cast<uint32_t>(rawDeflate.size());
    const auto common = [&] {
        u16(20);    // version needed
        u16(0);     // flags
        u16(8);     // deflate
        u16(0);     // time
        u16(0x21);  // date: 1980-01-01
        u32(0);     // CRC
        u32(compressed);
        u32(claimedSize);
        u16(static_cast<uint32_t>(name.size()));
        u16(0);  // extra field
    };
    u32(0x04034B50);
    common();
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), rawDeflate.begin(), rawDeflate.end());
    const uint32_t central = static_cast<uint32_t>(zip.size());
    u32(0x02014B50);
    u16(20);  // version made by
    common();
    u16(0);  // comment
    u16(0);  // disk
    u16(0);  // internal attributes
    u32(0);  // external attributes
    u32(0);  // local header offset
    zip.insert(zip.end(), name.begin(), name.end());
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    u32(0x06054B50);
    u16(0);
    u16(0);
    u16(1);
    u16(1);
    u32(centralSize);
    u32(central);
    u16(0);
    return zip;
}

}  // namespace fwtest
