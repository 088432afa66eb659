// A stand-in cipher library for the loader's tests. Its container: the tag,
// one byte of password length, the password, then the contents with every byte
// XOR 0x5A. A file without the tag is the XORed contents alone.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/archive/Cryptwell.h"

namespace {

bool ReadAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

class FakeCryptwell final : public foundation::I_Cryptwell {
public:
    void Release() override { delete this; }

    int DecryptFile(const char* source, const char* destination, const char* password) override {
        std::string data;
        if (source == nullptr || destination == nullptr || password == nullptr || !ReadAll(source, data)) {
            return 0;
        }
        size_t start = 0;
        if (data.size() >= 5 && std::memcmp(data.data(), foundation::kCryptwellContainerTag, 4) == 0) {
            const size_t length = static_cast<unsigned char>(data[4]);
            if (data.size() < 5 + length || data.compare(5, length, password) != 0 ||
                std::strlen(password) != length) {
                return 0;
            }
            start = 5 + length;
        }
        std::string plain = data.substr(start);
        for (char& c : plain) {
            c = static_cast<char>(c ^ 0x5A);
        }
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        out << plain;
        return out.good() ? 1 : 0;
    }

    int IsEncrypted(const char* path) override {
        std::string data;
        return path != nullptr && ReadAll(path, data) && data.size() >= 4 &&
                       std::memcmp(data.data(), foundation::kCryptwellContainerTag, 4) == 0
                   ? 1
                   : 0;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) foundation::I_Cryptwell* QVAPI_CreateCryptwellInstance() {
    return new FakeCryptwell;
}
