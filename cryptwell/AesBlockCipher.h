// The block cipher of the cipher library: AES with 128-, 192- and 256-bit keys, table-driven with
// 32-bit round tables. A key of any other length is not refused: its schedule has zero rounds,
// and a zero-round block operation is the XOR of the block with the first 16 bytes of the key
// buffer. Every key the suite itself uses is of that kind, so the containers of the suite depend
// on this rule.
#pragma once

#include <cstdint>

namespace cryptwell {

inline constexpr int kAesBlockSize = 16;
inline constexpr int kAesKeyBufferSize = 32;

struct AesContext {
    enum class Direction { Encrypt, Decrypt };
    // Round keys as big-endian words, four per round; the first four words are always the first
    // 16 bytes of the key buffer.
    uint32_t roundKeys[4 * 15] = {};
    int rounds = 0;  // 10, 12, 14, or 0 for a key of another length
    Direction direction = Direction::Encrypt;
};

// The key buffer is 32 bytes (zero-filled behind the key); keyLength is the key's length in
// bytes. True when keyLength is 16, 24 or 32; otherwise the context has zero rounds.
bool AesEncryptKey(AesContext& context, const uint8_t key[kAesKeyBufferSize], int keyLength);
bool AesDecryptKey(AesContext& context, const uint8_t key[kAesKeyBufferSize], int keyLength);

// One 16-byte block (in and out may be the same). False, with out unwritten, when the context
// was made for the other direction.
bool AesEncryptBlock(const AesContext& context, const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]);
bool AesDecryptBlock(const AesContext& context, const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]);

}  // namespace cryptwell
