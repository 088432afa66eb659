#include "cryptwell/CipherFile.h"

#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "cryptwell/CipherStream.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace cryptwell {
namespace {

bool SameFile(FILE* open, const char* path) {
    struct stat a {
    }, b{};
    return fstat(fileno(open), &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

uint64_t TimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

struct RandomState {
    bool seeded = false;
    uint32_t z = 0, w = 0;
    uint8_t pending[4] = {};
    int used = 4;  // bytes of pending already handed out
};

RandomState g_random;

}  // namespace

bool StreamSize(FILE* file, uint64_t& size) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0 || end < 0) {
        return false;
    }
    size = static_cast<uint64_t>(end);
    return true;
}

bool HasContainerMagic(FILE* file) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        return false;
    }
    char head[4] = {};
    const bool tagged =
        std::fread(head, 1, 4, file) == 4 && std::memcmp(head, foundation::kCryptwellContainerTag, 4) == 0;
    fseeko(file, here, SEEK_SET);
    return tagged;
}

bool HeaderMatchesPassword(const uint8_t* image, size_t length, const char* headerKey, const char* password) {
    if (image == nullptr || length == 0 || password == nullptr) {
        return false;
    }
    MemoryCipherInput in(image, length);
    MemoryCipherOutput out;
    if (DecryptImage(headerKey, length, in, out) != kCipherOk || out.Bytes().empty()) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(out.Bytes().data());
    const size_t textLength = strnlen(text, out.Bytes().size());
    if (textLength >= kHeaderTextBufferSize) {
        return false;
    }
    return textLength == std::strlen(password) && std::memcmp(text, password, textLength) == 0;
}

int DecryptImageToFile(FILE* source, uint64_t imageSize, const char* destination, const char* keyText) {
    // Deciphering into the source itself would empty it before it is read.
    std::vector<uint8_t> image;
    const bool inMemory = SameFile(source, destination);
    if (inMemory) {
        image.resize(static_cast<size_t>(imageSize));
        if (std::fread(image.data(), 1, image.size(), source) != image.size()) {
            return kCipherShortRead;
        }
    }
    base::ScopedFile out(std::fopen(destination, "wb"));
    if (!out) {
        return kCipherDestinationNotCreated;
    }
    FileCipherOutput sink(out.Get());
    int result;
    if (inMemory) {
        MemoryCipherInput in(image.data(), image.size());
        result = DecryptImage(keyText, imageSize, in, sink);
    } else {
        FileCipherInput in(source);
        result = DecryptImage(keyText, imageSize, in, sink);
    }
    if (!out.Close() && result == kCipherOk) {
        result = kCipherShortWrite;
    }
    return result;
}

int SealContainerFile(const char* source, const char* destination, const char* headerKey,
                      const char* password) {
    base::ScopedFile in(base::OpenRegularStream(source));
    if (!in) {
        return kCipherSourceNotOpened;
    }
    uint64_t size = 0;
    if (!StreamSize(in.Get(), size)) {
        return kCipherShortRead;
    }
    const size_t passwordLength = std::strlen(password);
    MemoryCipherOutput header;
    uint8_t iv[kIvSize];
    FillRandomBytes(iv, sizeof iv);
    MemoryCipherInput passwordIn(reinterpret_cast<const uint8_t*>(password), passwordLength);
    int result = EncryptImage(headerKey, iv, passwordLength, passwordIn, header);
    if (result != kCipherOk) {
        return result;
    }
    if (header.Bytes().size() > 0xFFFF) {
        return kCipherShortWrite;
    }
    base::ScopedFile out(std::fopen(destination, "wb"));
    if (!out) {
        return kCipherDestinationNotCreated;
    }
    const size_t n = header.Bytes().size();
    uint8_t length[2];
    base::StoreLe16(length, static_cast<uint16_t>(n));
    FileCipherOutput sink(out.Get());
    if (!sink.Write(reinterpret_cast<const uint8_t*>(foundation::kCryptwellContainerTag), 4) ||
        !sink.Write(length, 2) || !sink.Write(header.Bytes().data(), n)) {
        return kCipherShortWrite;
    }
    FillRandomBytes(iv, sizeof iv);
    FileCipherInput data(in.Get());
    result = EncryptImage(password, iv, size, data, sink);
    if (!out.Close() && result == kCipherOk) {
        result = kCipherShortWrite;
    }
    return result;
}

void FillRandomBytes(uint8_t* out, size_t length) {
    RandomState& r = g_random;
    if (!r.seeded) {
        const uint64_t counter = TimeStampCounter();
        r.z = static_cast<uint32_t>(counter);
        r.w = static_cast<uint32_t>(counter >> 32);
        r.seeded = true;
    }
    for (size_t i = 0; i < length; ++i) {
        if (r.used == 4) {
            r.z = 36969u * (r.z & 0xFFFF) + (r.z >> 16);
            r.w = 18000u * (r.w & 0xFFFF) + (r.w >> 16);
            const uint32_t value = (r.z << 16) + r.w;
            for (int b = 0; b < 4; ++b) {
                r.pending[b] = static_cast<uint8_t>(value >> (8 * b));
            }
            r.used = 0;
        }
        out[i] = r.pending[r.used++];
    }
}

}  // namespace cryptwell
