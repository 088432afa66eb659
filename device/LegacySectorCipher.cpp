/*
 * Runs two-key triple DES in place over whole 8-byte blocks, for sectors and for single 16-byte
 * values. The sector and value functions look up both keys on each call and pass them to one
 * shared block loop. Each block is transformed by itself, so no state is carried from block to
 * block or from call to call.
 */
#include "device/LegacySectorCipher.h"

#include <nettle/des.h>

#include <string>

#include "platform/Settings.h"
#include "platform/scsi/WriterAuthentication.h"

namespace device {
namespace {

constexpr char kKey1Setting[] = "LegacySectorKey1";
constexpr char kKey1Default[] = "3E7A1C5B9D2F4860";
constexpr char kKey2Setting[] = "LegacySectorKey2";
constexpr char kKey2Default[] = "C4816E2A0B9F53D7";

// The built-in text serves twice: as the default given to GetSetting, and again when the setting's
// text does not parse as 8 bytes.
void ReadKey(const char* name, const char* builtIn, uint8_t out[8]) {
    const std::string value = platform::GetSetting(name, builtIn);
    if (!platform::scsi::ParseHexBytes(value.c_str(), out, 8)) {
        platform::scsi::ParseHexBytes(builtIn, out, 8);
    }
}

void Transform(uint8_t* pData, size_t blocks, bool bDecrypt) {
    uint8_t abKey1[8];
    uint8_t abKey2[8];
    ReadKey(kKey1Setting, kKey1Default, abKey1);
    ReadKey(kKey2Setting, kKey2Default, abKey2);
    TransformBlocks(pData, blocks, abKey1, abKey2, bDecrypt);
}

}  // namespace

// The length counts blocks, not bytes: 2 blocks cover 16 bytes of pData.
void TransformBlocks(uint8_t* pData, size_t blocks, const uint8_t abKey1[8], const uint8_t abKey2[8],
                     bool bDecrypt) {
    // Parity bits are ignored; weak keys are used as they are.
    des_ctx key1;
    des_ctx key2;
    des_set_key(&key1, abKey1);
    des_set_key(&key2, abKey2);
    for (size_t i = 0; i < blocks; ++i) {
        uint8_t* p = pData + i * DES_BLOCK_SIZE;
        if (bDecrypt) {
            // The steps undo the encryption below in reverse order, each with the opposite
            // operation. Each step reads and writes the same block, so their order must not
            // change.
            des_decrypt(&key1, DES_BLOCK_SIZE, p, p);
            des_encrypt(&key2, DES_BLOCK_SIZE, p, p);
            des_decrypt(&key1, DES_BLOCK_SIZE, p, p);
        } else {
            des_encrypt(&key1, DES_BLOCK_SIZE, p, p);
            des_decrypt(&key2, DES_BLOCK_SIZE, p, p);
            des_encrypt(&key1, DES_BLOCK_SIZE, p, p);
        }
    }
}

void DecryptSector(uint8_t abSector[kCipherSectorSize]) {
    Transform(abSector + 16, (kCipherSectorSize - 16) / DES_BLOCK_SIZE, true);
}

void EncryptSector(uint8_t abSector[kCipherSectorSize]) {
    Transform(abSector + 16, (kCipherSectorSize - 16) / DES_BLOCK_SIZE, false);
}

void DecryptValue16(uint8_t abValue[16]) {
    Transform(abValue, 2, true);
}

void EncryptValue16(uint8_t abValue[16]) {
    Transform(abValue, 2, false);
}

}  // namespace device
