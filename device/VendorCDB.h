// The 16-byte vendor command block every writer command is made of: opcode in byte 0, sub-code in
// byte 1, parameters in bytes 2-13 (multi-byte values most significant byte first) and the tag
// 'Q','V' in bytes 14-15. Bytes without a parameter stay 0.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/base/ByteOrder.h"

struct VendorCDB {
    static constexpr size_t kSize = 16;
    static constexpr size_t kFirstParameter = 2;
    static constexpr size_t kTagOffset = 14;

    uint8_t abBytes[kSize];

    VendorCDB(uint8_t byOpcode, uint8_t bySubCode) : abBytes{} {
        abBytes[0] = byOpcode;
        abBytes[1] = bySubCode;
        abBytes[kTagOffset] = 'Q';
        abBytes[kTagOffset + 1] = 'V';
    }

    void SetU8(size_t offset, uint8_t value) {
        assert(offset >= kFirstParameter && offset < kTagOffset);
        abBytes[offset] = value;
    }
    void SetU16(size_t offset, uint16_t value) {
        assert(offset >= kFirstParameter && offset + 2 <= kTagOffset);
        base::StoreBe16(abBytes + offset, value);
    }
    void SetU32(size_t offset, uint32_t value) {
        assert(offset >= kFirstParameter && offset + 4 <= kTagOffset);
        base::StoreBe32(abBytes + offset, value);
    }

    const uint8_t* Data() const { return abBytes; }
    uint8_t operator[](size_t offset) const { return abBytes[offset]; }
};
static_assert(sizeof(VendorCDB) == VendorCDB::kSize);
