// The decryptor object of the cipher library. It holds nothing but its table of virtual
// operations (Release, DecryptFile, IsEncrypted, in that slot order), so one object serves any
// number of files. The library only deciphers: nothing in its interface enciphers.
#pragma once

#include "foundation/archive/Cryptwell.h"

namespace cryptwell {

class C_Cryptwell final : public foundation::I_Cryptwell {
public:
    void Release() override;
    // 1 when the source was deciphered under the password into the destination (created or
    // overwritten), 0 on any failure: the source cannot be read, a container whose header length
    // is 0, whose header does not decipher to the password or that is shorter than its IV, a
    // password of more than 99 characters, or the destination cannot be written. After a failure
    // in the payload the destination may be left empty or partly written; the container's
    // header is deciphered in memory only.
    int DecryptFile(const char* source, const char* destination, const char* password) override;
    // 1 when the file opens for reading and starts with "QVEN".
    int IsEncrypted(const char* path) override;
};

}  // namespace cryptwell
