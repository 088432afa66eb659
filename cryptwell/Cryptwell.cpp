#include "cryptwell/Cryptwell.h"

#include <string.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cryptwell/CipherFile.h"
#include "cryptwell/CipherStream.h"
#include "cryptwell/HeaderKey.h"

namespace cryptwell {
namespace {

// The container's header: its length, then its image, which must decipher to the password.
// Leaves the file at the payload; false for a damaged or foreign container.
bool CheckContainerHeader(FILE* file, const char* password, uint64_t& headerEnd) {
    uint8_t length[2];
    if (fseeko(file, 4, SEEK_SET) != 0 || std::fread(length, 1, 2, file) != 2) {
        return false;
    }
    const size_t n = static_cast<size_t>(length[0] | (length[1] << 8));
    if (n == 0) {
        return false;
    }
    std::vector<uint8_t> image(n);
    if (std::fread(image.data(), 1, n, file) != n) {
        return false;
    }
    std::string key = HeaderKey();
    const bool matches = HeaderMatchesPassword(image.data(), n, key.c_str(), password);
    WipeBytes(key.data(), key.size());
    headerEnd = 6 + n;
    return matches;
}

}  // namespace

void C_Cryptwell::Release() {
    delete this;
}

int C_Cryptwell::DecryptFile(const char* source, const char* destination, const char* password) {
    if (source == nullptr || destination == nullptr || password == nullptr ||
        strnlen(password, kPasswordBufferSize) >= kPasswordBufferSize) {
        return 0;
    }
    FilePtr in = OpenFile(source, "rb");
    uint64_t size = 0;
    if (!in || !StreamSize(in.get(), size)) {
        return 0;
    }
    uint64_t start = 0;
    if (HasContainerMagic(in.get()) && !CheckContainerHeader(in.get(), password, start)) {
        return 0;
    }
    if (start > size) {
        return 0;
    }
    return DecryptImageToFile(in.get(), size - start, destination, password) == kCipherOk ? 1 : 0;
}

int C_Cryptwell::IsEncrypted(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    FilePtr in = OpenFile(path, "rb");
    return in && HasContainerMagic(in.get()) ? 1 : 0;
}

}  // namespace cryptwell
