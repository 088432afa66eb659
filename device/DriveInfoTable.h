// The 512-byte drive-information table a legacy writer board reports (little-endian words): two
// words for the drive record, the serial number as 16-bit characters, and the vendor, product and
// revision texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class C_DriveInfoTable {
public:
    static constexpr size_t kSize = 512;
    static constexpr size_t kAtWord0 = 0;
    static constexpr size_t kAtWord1 = 2;
    static constexpr size_t kAtReserved16 = 4;
    static constexpr size_t kAtReserved32 = 20;
    static constexpr size_t kAtSerial = 52;  // 16 x u16
    static constexpr size_t kSerialUnits = 16;
    static constexpr size_t kAtVendor = 84;     // char[8]
    static constexpr size_t kAtProduct = 92;    // char[16]
    static constexpr size_t kAtRevision = 108;  // char[4]
    static constexpr size_t kAtByte256 = 256;
    static constexpr size_t kAtByte257 = 257;

    C_DriveInfoTable() = default;
    virtual ~C_DriveInfoTable() = default;

    // Parses a whole table; false (the object unchanged) for a buffer of any other size.
    bool Parse(const uint8_t* pData, size_t size);

    uint16_t m_wWord0 = 0;
    uint16_t m_wWord1 = 0;
    uint8_t m_abReserved16[16] = {};
    uint8_t m_abReserved32[32] = {};
    uint16_t m_awSerial[kSerialUnits] = {};
    char m_szVendor[9] = {};
    char m_szProduct[17] = {};
    char m_szRevision[5] = {};
    uint8_t m_byByte256 = 0;
    uint8_t m_byByte257 = 0;
    // The low byte of each serial unit, zero bytes skipped.
    std::string m_strSerial;
};
