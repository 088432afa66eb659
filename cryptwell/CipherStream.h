// The encrypted-file image of the cipher library: a 16-byte initialisation vector followed by the
// ciphertext, exactly as long as the plaintext (no padding, length field or checksum). Blocks are
// chained in CBC mode with ciphertext stealing: when the last block is partial, the last two
// blocks trade places; a text of a multiple of 16 bytes is plain CBC, and a text of at most 16
// bytes is one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cryptwell/AesBlockCipher.h"

namespace cryptwell {

// Results of the codec.
inline constexpr int kCipherOk = 0;
inline constexpr int kCipherSourceNotOpened = -5;
inline constexpr int kCipherDestinationNotCreated = -6;
inline constexpr int kCipherShortRead = -7;
inline constexpr int kCipherShortWrite = -8;

inline constexpr int kIvSize = 16;

// A key text (a password, or the header key) as the block cipher takes it: copied into a
// zero-filled 32-byte buffer, at most 32 bytes of it; the key length is the text's length, at
// most 32.
struct CipherKey {
    uint8_t bytes[kAesKeyBufferSize] = {};
    int length = 0;
    explicit CipherKey(const char* text);
    ~CipherKey();
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;
};

// Where the codec reads: every read must deliver all the bytes asked for.
class CipherInput {
public:
    virtual bool Read(uint8_t* out, size_t length) = 0;

protected:
    ~CipherInput() = default;
};

class CipherOutput {
public:
    virtual bool Write(const uint8_t* data, size_t length) = 0;

protected:
    ~CipherOutput() = default;
};

class FileCipherInput final : public CipherInput {
public:
    explicit FileCipherInput(FILE* file) : file_(file) {}
    bool Read(uint8_t* out, size_t length) override;

private:
    FILE* file_;
};

class FileCipherOutput final : public CipherOutput {
public:
    explicit FileCipherOutput(FILE* file) : file_(file) {}
    bool Write(const uint8_t* data, size_t length) override;

private:
    FILE* file_;
};

class MemoryCipherInput final : public CipherInput {
public:
    MemoryCipherInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Read(uint8_t* out, size_t length) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Collects what is written; the bytes are wiped when the object goes, since they may be a
// secret.
class MemoryCipherOutput final : public CipherOutput {
public:
    MemoryCipherOutput() = default;
    ~MemoryCipherOutput();
    MemoryCipherOutput(const MemoryCipherOutput&) = delete;
    MemoryCipherOutput& operator=(const MemoryCipherOutput&) = delete;
    bool Write(const uint8_t* data, size_t length) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Deciphers cipherLength bytes that follow the IV. The context must be a decryption context.
int DecryptStreamCts(const AesContext& context, const uint8_t iv[kIvSize], uint64_t cipherLength,
                     CipherInput& in, CipherOutput& out);
// Enciphers plainLength bytes; the IV is not written. The context must be an encryption context.
int EncryptStreamCts(const AesContext& context, const uint8_t iv[kIvSize], uint64_t plainLength,
                     CipherInput& in, CipherOutput& out);

// A whole image (IV and ciphertext) of imageSize bytes read from in, deciphered under the key
// text into out. Shorter than the IV: kCipherShortRead.
int DecryptImage(const char* keyText, uint64_t imageSize, CipherInput& in, CipherOutput& out);
// The image of plainLength bytes read from in under the key text, with the IV given, into out.
int EncryptImage(const char* keyText, const uint8_t iv[kIvSize], uint64_t plainLength, CipherInput& in,
                 CipherOutput& out);

// Overwrites memory in a way the compiler keeps.
void WipeBytes(void* data, size_t length);

}  // namespace cryptwell
