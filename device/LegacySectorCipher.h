// The two-key triple-DES transform of the manager's file copier: in each 512-byte sector bytes
// 0-15 stay as they are and bytes 16-511 are 62 blocks of 8 bytes, each decrypted (decrypt with
// key 1, encrypt with key 2, decrypt with key 1) or, in the other direction, encrypted. The keys
// are the settings "LegacySectorKey1" and "LegacySectorKey2" (16 hexadecimal digits each), never
// logged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace device {

inline constexpr size_t kCipherSectorSize = 512;

void DecryptSector(uint8_t abSector[kCipherSectorSize]);
void EncryptSector(uint8_t abSector[kCipherSectorSize]);
// The same transform over one 16-byte value (two blocks).
void DecryptValue16(uint8_t abValue[16]);
void EncryptValue16(uint8_t abValue[16]);

// With explicit keys, for the callers above and for tests.
void TransformBlocks(uint8_t* pData, size_t blocks, const uint8_t abKey1[8], const uint8_t abKey2[8],
                     bool bDecrypt);

}  // namespace device
