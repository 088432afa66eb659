#include "cryptwell/CipherStream.h"

#include <string.h>

#include <algorithm>
#include <cstring>

namespace cryptwell {
namespace {

using Block = uint8_t[kAesBlockSize];

void XorInto(uint8_t* target, const uint8_t* with, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        target[i] ^= with[i];
    }
}

// Wipes a block on every way out.
struct ScopedBlocks {
    Block chain = {}, block = {}, x = {}, y = {};
    ~ScopedBlocks() { WipeBytes(this, sizeof *this); }
};

}  // namespace

CipherKey::CipherKey(const char* text) {
    if (text != nullptr) {
        const size_t n = strnlen(text, kAesKeyBufferSize);
        std::memcpy(bytes, text, n);
        length = static_cast<int>(n);
    }
}

CipherKey::~CipherKey() {
    WipeBytes(bytes, sizeof bytes);
}

bool FileCipherInput::Read(uint8_t* out, size_t length) {
    return std::fread(out, 1, length, file_) == length;
}

bool FileCipherOutput::Write(const uint8_t* data, size_t length) {
    return std::fwrite(data, 1, length, file_) == length;
}

bool MemoryCipherInput::Read(uint8_t* out, size_t length) {
    if (length > size_ - position_) {
        return false;
    }
    std::memcpy(out, data_ + position_, length);
    position_ += length;
    return true;
}

MemoryCipherOutput::~MemoryCipherOutput() {
    WipeBytes(bytes_.data(), bytes_.size());
}

bool MemoryCipherOutput::Write(const uint8_t* data, size_t length) {
    // Grown by hand so that no copy of the old bytes is left behind unwiped.
    if (bytes_.size() + length > bytes_.capacity()) {
        std::vector<uint8_t> bigger;
        bigger.reserve(std::max(bytes_.capacity() * 2, bytes_.size() + length));
        bigger.assign(bytes_.begin(), bytes_.end());
        WipeBytes(bytes_.data(), bytes_.size());
        bytes_.swap(bigger);
    }
    bytes_.insert(bytes_.end(), data, data + length);
    return true;
}

int DecryptStreamCts(const AesContext& context, const uint8_t iv[kIvSize], uint64_t cipherLength,
                     CipherInput& in, CipherOutput& out) {
    ScopedBlocks b;
    if (cipherLength <= kAesBlockSize) {
        const size_t length = static_cast<size_t>(cipherLength);
        if (!in.Read(b.block, length)) {
            return kCipherShortRead;
        }
        if (length == 0) {
            return kCipherOk;
        }
        AesDecryptBlock(context, b.block, b.x);
        XorInto(b.x, iv, kAesBlockSize);
        return out.Write(b.x, length) ? kCipherOk : kCipherShortWrite;
    }
    std::memcpy(b.chain, iv, kIvSize);
    uint64_t unread = cipherLength;
    while (true) {
        if (!in.Read(b.block, kAesBlockSize)) {
            return kCipherShortRead;
        }
        unread -= kAesBlockSize;
        AesDecryptBlock(context, b.block, b.x);
        if (unread == 0) {
            XorInto(b.x, b.chain, kAesBlockSize);
            return out.Write(b.x, kAesBlockSize) ? kCipherOk : kCipherShortWrite;
        }
        if (unread < kAesBlockSize) {
            // Ciphertext stealing: the partial block T came last; the block before it lends the
            // tail of its decryption to complete T.
            const size_t r = static_cast<size_t>(unread);
            if (!in.Read(b.y, r)) {
                return kCipherShortRead;
            }
            uint8_t last[kAesBlockSize];
            std::memcpy(last, b.y, r);
            XorInto(last, b.x, r);
            std::memcpy(b.y + r, b.x + r, kAesBlockSize - r);
            AesDecryptBlock(context, b.y, b.x);
            XorInto(b.x, b.chain, kAesBlockSize);
            const bool written = out.Write(b.x, kAesBlockSize) && out.Write(last, r);
            WipeBytes(last, sizeof last);
            return written ? kCipherOk : kCipherShortWrite;
        }
        XorInto(b.x, b.chain, kAesBlockSize);
        if (!out.Write(b.x, kAesBlockSize)) {
            return kCipherShortWrite;
        }
        std::memcpy(b.chain, b.block, kAesBlockSize);
    }
}

int EncryptStreamCts(const AesContext& context, const uint8_t iv[kIvSize], uint64_t plainLength,
                     CipherInput& in, CipherOutput& out) {
    ScopedBlocks b;
    if (plainLength <= kAesBlockSize) {
        const size_t length = static_cast<size_t>(plainLength);
        if (!in.Read(b.block, length)) {
            return kCipherShortRead;
        }
        if (length == 0) {
            return kCipherOk;
        }
        XorInto(b.block, iv, kAesBlockSize);
        AesEncryptBlock(context, b.block, b.y);
        return out.Write(b.y, length) ? kCipherOk : kCipherShortWrite;
    }
    std::memcpy(b.chain, iv, kIvSize);
    uint64_t unread = plainLength;
    while (unread > 0) {
        if (!in.Read(b.block, kAesBlockSize)) {
            return kCipherShortRead;
        }
        unread -= kAesBlockSize;
        XorInto(b.block, b.chain, kAesBlockSize);
        AesEncryptBlock(context, b.block, b.y);
        if (unread > 0 && unread < kAesBlockSize) {
            // The partial tail, zero-padded, is chained on Y and written first; Y's head follows.
            const size_t r = static_cast<size_t>(unread);
            std::memset(b.x, 0, sizeof b.x);
            if (!in.Read(b.x, r)) {
                return kCipherShortRead;
            }
            XorInto(b.x, b.y, kAesBlockSize);
            AesEncryptBlock(context, b.x, b.block);
            return out.Write(b.block, kAesBlockSize) && out.Write(b.y, r) ? kCipherOk : kCipherShortWrite;
        }
        if (!out.Write(b.y, kAesBlockSize)) {
            return kCipherShortWrite;
        }
        std::memcpy(b.chain, b.y, kAesBlockSize);
    }
    return kCipherOk;
}

int DecryptImage(const char* keyText, uint64_t imageSize, CipherInput& in, CipherOutput& out) {
    const CipherKey key(keyText);
    AesContext context;
    AesDecryptKey(context, key.bytes, key.length);  // an unusual length gives the zero-round cipher
    uint8_t iv[kIvSize];
    int result = kCipherShortRead;
    if (imageSize >= kIvSize && in.Read(iv, kIvSize)) {
        result = DecryptStreamCts(context, iv, imageSize - kIvSize, in, out);
    }
    WipeBytes(&context, sizeof context);
    return result;
}

int EncryptImage(const char* keyText, const uint8_t iv[kIvSize], uint64_t plainLength, CipherInput& in,
                 CipherOutput& out) {
    const CipherKey key(keyText);
    AesContext context;
    AesEncryptKey(context, key.bytes, key.length);
    int result =
        out.Write(iv, kIvSize) ? EncryptStreamCts(context, iv, plainLength, in, out) : kCipherShortWrite;
    WipeBytes(&context, sizeof context);
    return result;
}

void WipeBytes(void* data, size_t length) {
    if (data != nullptr && length > 0) {
        explicit_bzero(data, length);
    }
}

}  // namespace cryptwell
