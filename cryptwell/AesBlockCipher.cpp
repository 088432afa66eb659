#include "cryptwell/AesBlockCipher.h"

#include <array>
#include <cstring>

#include "platform/base/ByteOrder.h"

namespace cryptwell {
namespace {

using Table = std::array<uint32_t, 256>;

constexpr uint8_t Times2(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1, a = Times2(a)) {
        if ((b & 1) != 0) {
            product ^= a;
        }
    }
    return product;
}

// The S-box from its definition: the multiplicative inverse in GF(2^8) (through the powers of
// the generator 3) followed by the affine map.
constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> power{}, log{};
    uint8_t p = 1;
    for (int i = 0; i < 255; ++i) {
        power[static_cast<size_t>(i)] = p;
        log[p] = static_cast<uint8_t>(i);
        p = static_cast<uint8_t>(p ^ Times2(p));
    }
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = x == 0 ? 0 : power[static_cast<size_t>((255 - log[static_cast<size_t>(x)]) % 255)];
        uint8_t result = 0x63;
        for (int i = 0; i < 5; ++i) {
            result ^= s;
            s = static_cast<uint8_t>((s << 1) | (s >> 7));
        }
        box[static_cast<size_t>(x)] = result;
    }
    return box;
}

constexpr std::array<uint8_t, 256> MakeInverseSBox(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) {
        inverse[box[static_cast<size_t>(x)]] = static_cast<uint8_t>(x);
    }
    return inverse;
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | uint32_t{b3};
}

constexpr uint32_t RotateRight8(uint32_t w, int times) {
    for (int i = 0; i < times; ++i) {
        w = (w >> 8) | (w << 24);
    }
    return w;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();
constexpr std::array<uint8_t, 256> kInverseSBox = MakeInverseSBox(kSBox);

// Forward round table: the column (2s, s, s, 3s) of S-box output s, rotated by a byte per table.
constexpr Table MakeForward(int rotation) {
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kSBox[static_cast<size_t>(x)];
        t[static_cast<size_t>(x)] = RotateRight8(Word(Multiply(s, 2), s, s, Multiply(s, 3)), rotation);
    }
    return t;
}

// Inverse round table: the column (14s, 9s, 13s, 11s) of inverse S-box output s.
constexpr Table MakeInverse(int rotation) {
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kInverseSBox[static_cast<size_t>(x)];
        t[static_cast<size_t>(x)] =
            RotateRight8(Word(Multiply(s, 14), Multiply(s, 9), Multiply(s, 13), Multiply(s, 11)), rotation);
    }
    return t;
}

// Inverse-mix-column table for the decryption schedule: byte b in row 0 of a column.
constexpr Table MakeInverseMix(int rotation) {
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t b = static_cast<uint8_t>(x);
        t[static_cast<size_t>(x)] =
            RotateRight8(Word(Multiply(b, 14), Multiply(b, 9), Multiply(b, 13), Multiply(b, 11)), rotation);
    }
    return t;
}

constexpr Table kTe0 = MakeForward(0), kTe1 = MakeForward(1), kTe2 = MakeForward(2), kTe3 = MakeForward(3);
constexpr Table kTd0 = MakeInverse(0), kTd1 = MakeInverse(1), kTd2 = MakeInverse(2), kTd3 = MakeInverse(3);
constexpr Table kIm0 = MakeInverseMix(0), kIm1 = MakeInverseMix(1), kIm2 = MakeInverseMix(2),
                kIm3 = MakeInverseMix(3);

constexpr uint8_t Byte(uint32_t w, int index) {
    return static_cast<uint8_t>(w >> (24 - 8 * index));
}

uint32_t SubWord(uint32_t w) {
    return Word(kSBox[Byte(w, 0)], kSBox[Byte(w, 1)], kSBox[Byte(w, 2)], kSBox[Byte(w, 3)]);
}

int RoundsFor(int keyLength) {
    switch (keyLength) {
        case 16:
            return 10;
        case 24:
            return 12;
        case 32:
            return 14;
        default:
            return 0;
    }
}

// The first round key is the first 16 bytes of the key buffer; with a usual key length the
// schedule of FIPS-197 follows.
bool ExpandKey(AesContext& context, const uint8_t key[kAesKeyBufferSize], int keyLength,
               AesContext::Direction direction) {
    context = AesContext{};
    context.direction = direction;
    for (int i = 0; i < 4; ++i) {
        context.roundKeys[i] = base::LoadBe32(key + 4 * i);
    }
    context.rounds = RoundsFor(keyLength);
    if (context.rounds == 0) {
        return false;
    }
    const int nk = keyLength / 4;
    const int total = 4 * (context.rounds + 1);
    uint32_t* w = context.roundKeys;
    for (int i = 0; i < nk; ++i) {
        w[i] = base::LoadBe32(key + 4 * i);
    }
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t{rcon} << 24);
            rcon = Times2(rcon);
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    return true;
}

void XorBlock(const uint32_t* roundKey, const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) {
    for (int i = 0; i < 4; ++i) {
        base::StoreBe32(out + 4 * i, base::LoadBe32(in + 4 * i) ^ roundKey[i]);
    }
}

// The rounds of either direction: row r of output column i comes from input column i + r * step
// (step 1 enciphering, 3 deciphering), through the round tables and, in the last round, the
// S-box alone. Without rounds the first round key's XOR is the whole operation.
template <int step>
void RunRounds(const AesContext& context, const Table& t0, const Table& t1, const Table& t2, const Table& t3,
               const std::array<uint8_t, 256>& box, const uint8_t in[kAesBlockSize],
               uint8_t out[kAesBlockSize]) {
    const uint32_t* rk = context.roundKeys;
    if (context.rounds == 0) {
        XorBlock(rk, in, out);
        return;
    }
    uint32_t s[4], t[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = base::LoadBe32(in + 4 * i) ^ rk[i];
    }
    auto column = [&s](int i, int row) { return s[(i + row * step) % 4]; };
    for (int round = 1; round < context.rounds; ++round) {
        rk += 4;
        for (int i = 0; i < 4; ++i) {
            t[i] = t0[Byte(column(i, 0), 0)] ^ t1[Byte(column(i, 1), 1)] ^ t2[Byte(column(i, 2), 2)] ^
                   t3[Byte(column(i, 3), 3)] ^ rk[i];
        }
        std::memcpy(s, t, sizeof s);
    }
    rk += 4;
    for (int i = 0; i < 4; ++i) {
        t[i] = Word(box[Byte(column(i, 0), 0)], box[Byte(column(i, 1), 1)], box[Byte(column(i, 2), 2)],
                    box[Byte(column(i, 3), 3)]) ^
               rk[i];
    }
    for (int i = 0; i < 4; ++i) {
        base::StoreBe32(out + 4 * i, t[i]);
    }
}

}  // namespace

bool AesEncryptKey(AesContext& context, const uint8_t key[kAesKeyBufferSize], int keyLength) {
    return ExpandKey(context, key, keyLength, AesContext::Direction::Encrypt);
}

// The equivalent inverse cipher: the round keys in reverse order, those between the first and
// the last passed through InvMixColumns.
bool AesDecryptKey(AesContext& context, const uint8_t key[kAesKeyBufferSize], int keyLength) {
    if (!ExpandKey(context, key, keyLength, AesContext::Direction::Decrypt)) {
        return false;
    }
    uint32_t* rk = context.roundKeys;
    for (int i = 0, j = 4 * context.rounds; i < j; i += 4, j -= 4) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t t = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = t;
        }
    }
    for (int i = 4; i < 4 * context.rounds; ++i) {
        const uint32_t w = rk[i];
        rk[i] = kIm0[Byte(w, 0)] ^ kIm1[Byte(w, 1)] ^ kIm2[Byte(w, 2)] ^ kIm3[Byte(w, 3)];
    }
    return true;
}

bool AesEncryptBlock(const AesContext& context, const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) {
    if (context.direction != AesContext::Direction::Encrypt) {
        return false;
    }
    RunRounds<1>(context, kTe0, kTe1, kTe2, kTe3, kSBox, in, out);
    return true;
}

bool AesDecryptBlock(const AesContext& context, const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) {
    if (context.direction != AesContext::Direction::Decrypt) {
        return false;
    }
    RunRounds<3>(context, kTd0, kTd1, kTd2, kTd3, kInverseSBox, in, out);
    return true;
}

}  // namespace cryptwell
