// Fuzz harness: the cipher library's decryptor over any file, and the round trip of a container
// the codec seals.
//
// First byte even: the rest is a file handed to DecryptFile; it must not crash, and a bare image
// that deciphers gives exactly its length less the IV. First byte odd: the rest is a plaintext,
// sealed into a container and deciphered again; it must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cryptwell/CipherFile.h"
#include "cryptwell/CipherStream.h"
#include "cryptwell/Cryptwell.h"
#include "cryptwell/HeaderKey.h"
#include "platform/TempDir.h"

namespace fwfuzz {
std::vector<std::string> Seeds();
}

namespace {

constexpr char kPassword[] = "FuzzPass-11";

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Sealed(const std::string& plain) {
    const std::string in = platform::TempPath("fuzz-plain"), out = platform::TempPath("fuzz-sealed");
    Write(in, plain);
    cryptwell::SealContainerFile(in.c_str(), out.c_str(), cryptwell::HeaderKey().c_str(), kPassword);
    return Read(out);
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {std::string("\0", 1).append(Sealed("[DeviceInfo]\nBoardID=1\n")),
            std::string("\0", 1).append(40, 'x'), "\x01[DeviceInfo]\nDeviceName=ZT100A\n", "\x01",
            std::string("\0QVEN\0\0", 7)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string source = platform::TempPath("fuzz-source"), plain = platform::TempPath("fuzz-out");
    std::remove(plain.c_str());
    cryptwell::C_Cryptwell decryptor;
    if ((data[0] & 1) == 0) {
        Write(source, bytes);
        const int result = decryptor.DecryptFile(source.c_str(), plain.c_str(), kPassword);
        if (result == 1 && bytes.compare(0, 4, "QVEN") != 0 && Read(plain).size() != bytes.size() - 16) {
            std::abort();
        }
        return 0;
    }
    Write(source, Sealed(bytes));
    if (decryptor.IsEncrypted(source.c_str()) != 1 ||
        decryptor.DecryptFile(source.c_str(), plain.c_str(), kPassword) != 1 || Read(plain) != bytes) {
        std::abort();
    }
    return 0;
}
