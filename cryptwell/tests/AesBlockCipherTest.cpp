// The block cipher against the published FIPS-197 vectors, and the zero-round rule for keys of
// other lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptwell/AesBlockCipher.h"

namespace {

using cryptwell::AesContext;

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct Vector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

const Vector kVectors[] = {
    {"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Aes128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"Aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

class AesVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(AesVectors, EncryptAndDecryptOneBlock) {
    const Vector& v = GetParam();
    const std::vector<uint8_t> keyBytes = Hex(v.key);
    uint8_t key[cryptwell::kAesKeyBufferSize] = {};
    std::memcpy(key, keyBytes.data(), keyBytes.size());
    const std::vector<uint8_t> plain = Hex(v.plain), cipher = Hex(v.cipher);

    AesContext encrypt, decrypt;
    ASSERT_TRUE(cryptwell::AesEncryptKey(encrypt, key, static_cast<int>(keyBytes.size())));
    ASSERT_TRUE(cryptwell::AesDecryptKey(decrypt, key, static_cast<int>(keyBytes.size())));
    EXPECT_EQ(encrypt.rounds, 6 + static_cast<int>(keyBytes.size()) / 4);

    uint8_t out[16];
    ASSERT_TRUE(cryptwell::AesEncryptBlock(encrypt, plain.data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
    ASSERT_TRUE(cryptwell::AesDecryptBlock(decrypt, cipher.data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AesBlockCipher, OtherKeyLengthsXorTheBlockWithTheKeyBuffer) {
    for (int length : {0, 7, 11, 14, 15, 17, 31}) {
        uint8_t key[cryptwell::kAesKeyBufferSize] = {};
        for (int i = 0; i < length; ++i) {
            key[i] = static_cast<uint8_t>(0xA0 + i);
        }
        AesContext encrypt, decrypt;
        EXPECT_FALSE(cryptwell::AesEncryptKey(encrypt, key, length));
        EXPECT_FALSE(cryptwell::AesDecryptKey(decrypt, key, length));
        uint8_t in[16], out[16];
        for (int i = 0; i < 16; ++i) {
            in[i] = static_cast<uint8_t>(i * 7);
        }
        ASSERT_TRUE(cryptwell::AesEncryptBlock(encrypt, in, out));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i], in[i] ^ key[i]) << "length " << length << " byte " << i;
        }
        uint8_t back[16];
        ASSERT_TRUE(cryptwell::AesDecryptBlock(decrypt, out, back));
        EXPECT_EQ(0, std::memcmp(back, in, 16));
    }
}

TEST(AesBlockCipher, AContextOfTheOtherDirectionWritesNothing) {
    uint8_t key[cryptwell::kAesKeyBufferSize] = {1, 2, 3};
    AesContext encrypt, decrypt;
    cryptwell::AesEncryptKey(encrypt, key, 16);
    cryptwell::AesDecryptKey(decrypt, key, 16);
    uint8_t in[16] = {}, out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(cryptwell::AesDecryptBlock(encrypt, in, out));
    EXPECT_FALSE(cryptwell::AesEncryptBlock(decrypt, in, out));
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0xEE);
    }
}

}  // namespace
