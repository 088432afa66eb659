// Test support: the cipher library's encrypted files, written in the test from their layout and
// independently of the library, so a test of the deciphering side cannot mirror a misreading.
//
//   image     = IV (16 bytes) + ciphertext as long as the plaintext: CBC over 16-byte blocks; a
//               partial last block is zero-padded, chained on the previous block's output Y and
//               written first, followed by the head of Y (ciphertext stealing); a text of at
//               most 16 bytes is one zero-padded block of which only the text's length is kept.
//   container = "QVEN" + N (u16, little-endian) + header image (N bytes, the password under the
//               header key) + payload image (the data under the password)
//
// The block cipher is passed in. Keys that are not 16, 24 or 32 bytes long (every key the suite
// uses) have no rounds: the block is XORed with the key cut or zero-padded to 16 bytes, which
// ZeroRoundCipher gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using CipherBlock = std::array<uint8_t, 16>;
using BlockEncryptor = std::function<CipherBlock(const CipherBlock&)>;

inline BlockEncryptor ZeroRoundCipher(const std::string& keyText) {
    CipherBlock key{};
    for (size_t i = 0; i < key.size() && i < keyText.size(); ++i) {
        key[i] = static_cast<uint8_t>(keyText[i]);
    }
    return [key](const CipherBlock& in) {
        CipherBlock out;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<uint8_t>(in[i] ^ key[i]);
        }
        return out;
    };
}

inline CipherBlock TestIv(uint8_t first) {
    CipherBlock iv;
    for (size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<uint8_t>(first + 17 * i);
    }
    return iv;
}

inline std::string EncryptedImage(const std::string& plain, const CipherBlock& iv,
                                  const BlockEncryptor& encrypt) {
    auto block = [&](size_t at, size_t n) {
        CipherBlock b{};
        for (size_t i = 0; i < n; ++i) {
            b[i] = static_cast<uint8_t>(plain[at + i]);
        }
        return b;
    };
    auto xorWith = [](CipherBlock a, const CipherBlock& b) {
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] ^= b[i];
        }
        return a;
    };
    auto text = [](const CipherBlock& b, size_t n) {
        return std::string(reinterpret_cast<const char*>(b.data()), n);
    };

    std::string out = text(iv, 16);
    if (plain.size() <= 16) {
        return out + text(encrypt(xorWith(block(0, plain.size()), iv)), plain.size());
    }
    CipherBlock chain = iv;
    size_t at = 0;
    while (at < plain.size()) {
        const CipherBlock y = encrypt(xorWith(block(at, 16), chain));
        at += 16;
        const size_t left = plain.size() - at;
        if (left > 0 && left < 16) {
            return out + text(encrypt(xorWith(block(at, left), y)), 16) + text(y, left);
        }
        out += text(y, 16);
        chain = y;
    }
    return out;
}

inline std::string SealedContainer(const std::string& headerImage, const std::string& payloadImage) {
    std::string out = "QVEN";
    out += static_cast<char>(headerImage.size() & 0xFF);
    out += static_cast<char>(headerImage.size() >> 8);
    return out + headerImage + payloadImage;
}

// A container as the suite's data files are sealed: both keys of the zero-round kind.
inline std::string SealedDataFile(const std::string& plain, const std::string& headerKey,
                                  const std::string& password) {
    return SealedContainer(EncryptedImage(password, TestIv(0x21), ZeroRoundCipher(headerKey)),
                           EncryptedImage(plain, TestIv(0x5C), ZeroRoundCipher(password)));
}

}  // namespace platform
