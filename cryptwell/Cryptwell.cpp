#include "cryptwell/Cryptwell.h"

#include <string.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cryptwell/CipherFile.h"
#include "cryptwell/CipherStream.h"
#include "cryptwell/HeaderKey.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFile.h"

namespace cryptwell {
namespace {

// The container's header: its length, then its image, which must decipher to the password.
// Leaves the file at the payload; false for a damaged or foreign container.
bool CheckContainerHeader(FILE* file, const char* password, uint64_t& headerEnd) {
    uint8_t length[2];
    if (fseeko(file, 4, SEEK_SET) != 0 || std::fread(length, 1, 2, file) != 2) {
        return false;
    }
    const size_t n = base::LoadLe16(length);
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
    base::ScopedFile in(base::OpenRegularStream(source));
    uint64_t size = 0;
    if (!in || !StreamSize(in.Get(), size)) {
        return 0;
    }
    uint64_t start = 0;
    if (HasContainerMagic(in.Get()) && !CheckContainerHeader(in.Get(), password, start)) {
        return 0;
    }
    if (start > size) {
        return 0;
    }
    return DecryptImageToFile(in.Get(), size - start, destination, password) == kCipherOk ? 1 : 0;
}

int C_Cryptwell::IsEncrypted(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    base::ScopedFile in(base::OpenRegularStream(path));
    return in && HasContainerMagic(in.Get()) ? 1 : 0;
}

}  // namespace cryptwell
