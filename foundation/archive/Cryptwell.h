// The decryptor object of the cipher library, as the library lays it out: a
// table of three virtual operations and nothing else. The library makes it
// (export QVAPI_CreateCryptwellInstance); the caller destroys it with Release.
#pragma once

namespace foundation {

inline constexpr char kCryptwellContainerTag[4] = {'Q', 'V', 'E', 'N'};

class I_Cryptwell {
public:
    // Slot 0: deletes the object.
    virtual void Release() = 0;
    // Slot 1: 1 when source was deciphered into destination (created or
    // overwritten), 0 on any failure.
    virtual int DecryptFile(const char* source, const char* destination, const char* password) = 0;
    // Slot 2: 1 when the file opens and starts with the container tag.
    virtual int IsEncrypted(const char* path) = 0;

protected:
    ~I_Cryptwell() = default;
};

extern "C" {
using CreateCryptwellInstanceFn = I_Cryptwell* (*)();
}

}  // namespace foundation
