// The writer engine's utility object: the checksums and CRCs the writer and its firmware check,
// and the HDB file it decodes plain HDB files with.
//
// Process-wide there is a start-up instance, made on first use and kept to exit, and a current
// instance: the most recently constructed common object that still exists (the start-up instance
// when no other does). The object takes no lock; it is used from one thread at a time.
#pragma once

#include <cstdint>

#include "engine/QVHeaderBinFile.h"
#include "foundation/common/CLString.h"

class CFusewrightCommon {
public:
    CFusewrightCommon();
    ~CFusewrightCommon();
    CFusewrightCommon(const CFusewrightCommon&) = delete;
    CFusewrightCommon& operator=(const CFusewrightCommon&) = delete;

    static CFusewrightCommon& StartupInstance();
    static CFusewrightCommon& Current();

    C_QVHeaderBinFile& GetPlainHDBFile() { return m_PlainHDBFile; }
    // The running program's folder with its trailing separator.
    const C_CLString& GetModuleFolder() const { return m_csModuleFolder; }

    // ---- Checksums: the sum is stored in *dwCheckSum (set to 0 first); the result is 0 ----

    // What the file byte sum reports when the file cannot be read, and what the bit-mode sums
    // report for a bit mode outside 1..32; the sum is 0 then.
    static constexpr uint32_t kChecksumFailed = 0xFFFFFFFF;
    // The 12-bit word sum counts at most this many bytes.
    static constexpr uint32_t k12BitSumLimit = 0x30000;

    // The sum of the bytes.
    uint32_t GetCheckSumByteBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t* dwCheckSum);
    uint32_t GetCheckSumByteBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum);
    // Little-endian 16-bit words of the first min(length, 0x30000) bytes, summed modulo 0x1000;
    // an odd last byte pairs with a 0xFF pad byte.
    uint32_t GetCheckSum12BitBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t* dwCheckSum);
    uint32_t GetCheckSum12BitBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum);
    // Little-endian words of ceil(bit mode / 8) bytes over the first min(length, code size) bytes,
    // not masked to the bit mode; a last word that runs past them takes 0xFF pad bytes.
    uint32_t GetCheckSumBitModeBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t dwCodeSize,
                                    int32_t i32BitMode, uint32_t* dwCheckSum);
    uint32_t GetCheckSumBitModeBase(const C_CLString& csBinFilePath, uint32_t dwCodeSize, int32_t i32BitMode,
                                    uint32_t* dwCheckSum);

    // 1 when every byte of buf[start .. start + size - 1] equals value (0..255), else 0. A size of 0
    // or less gives 1; a range that does not lie inside the dwBufLength bytes of buf gives 0.
    int CheckIsBlank(const uint8_t* buf, uint32_t dwBufLength, int32_t i32StartAddress, int32_t i32Size,
                     int32_t i32Value);

    // ---- CRCs ----

    // Reflected CRC-32 over 16-bit words with two nibble steps per word (not the standard CRC-32
    // of the bytes); 0 words give SeedKey.
    uint32_t GetChecksumCRC32E(const uint16_t* data, uint32_t DataLength, uint32_t SeedKey);
    // The writer's CRC over DataLength 32-bit words in checksum mode eBitNum: 3, 4 and 5 feed 8-,
    // 12- and 16-bit units MSB-first through CRC-32 (0x04C11DB7, no reflection, no final XOR);
    // 6 is the reflected table CRC-32 on the object's register (with InitialValue 0xFFFFFFFF the
    // standard CRC-32 of the bytes). Any other mode gives 0 for every word.
    uint32_t GetCheckSumHardwareCRC(const uint32_t* data, uint32_t DataLength, uint32_t eBitNum,
                                    uint32_t InitialValue);

private:
    struct StartupTag {};
    explicit CFusewrightCommon(StartupTag);
    void Initialise();

    uint32_t CalculateHardwareCRCWord(uint32_t index, uint32_t word, uint32_t crc, uint32_t eBitNum);
    uint32_t CalculateNextHardwareCRC8Bit(uint8_t data, uint32_t crc) const;
    uint32_t CalculateNextHardwareCRCCheckSumValue12Bit(uint16_t wValue, uint32_t dwPreCRC);
    uint32_t CalculateNextHardwareCRCCheckSumValue16Bit(uint16_t wValue, uint32_t dwPreCRC);
    // The table CRC-32 over count words on the register; returns the register inverted.
    uint32_t CalculateNextHardwareCRC32Bit(const uint32_t* words, uint32_t count);

    C_QVHeaderBinFile m_PlainHDBFile;
    C_CLString m_csModuleFolder;
    int32_t m_i32StepCounter = 0;
    int32_t m_i32TraceInterval = 1;
    int32_t m_i32TracesWritten = 0;
    int32_t m_i32TraceLimit = 200;
    uint32_t m_dwCRC32Register = 0;
};
