// Build tool: seals a plain reference data file into the container the data-file decrypter reads,
// with the header key and the data-file password of the settings (never printed).
//
//     fw-seal-datafile PLAIN SEALED
#include <cstdio>
#include <string>

#include "cryptwell/CipherFile.h"
#include "cryptwell/CipherStream.h"
#include "cryptwell/HeaderKey.h"
#include "engine/actions/DataFileDecrypter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLAIN SEALED\n", argv[0]);
        return 2;
    }
    std::string headerKey = cryptwell::HeaderKey();
    std::string password = engine::DataFilePassword();
    const int result = cryptwell::SealContainerFile(argv[1], argv[2], headerKey.c_str(), password.c_str());
    cryptwell::WipeBytes(headerKey.data(), headerKey.size());
    cryptwell::WipeBytes(password.data(), password.size());
    if (result != cryptwell::kCipherOk) {
        std::fprintf(stderr, "%s: cannot seal %s into %s (%d)\n", argv[0], argv[1], argv[2], result);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
