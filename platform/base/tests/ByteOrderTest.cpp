/*
 * Checks the fixed-order load and store functions against byte layouts written out by hand. Store
 * and Load pick the function under test from a row's width and byte order, and the test runs each
 * row of the table through both. The assertion at the end makes the compiler itself evaluate one
 * load.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/base/ByteOrder.h"

namespace {

using Bytes = std::array<uint8_t, 8>;

// Each value stored at offset 1 of a canary-filled buffer gives exactly the listed bytes, touches
// nothing around them, and loads back as itself.
struct Case {
    const char* name;
    int width;  // bytes
    bool big;
    uint64_t value;
    Bytes layout;  // the first width bytes count
};

// The rows with the high bit set would show a sign extension: 0xFF000080 loaded through a signed
// 32-bit type would come back as 0xFFFFFFFFFF000080.
const Case kCases[] = {
    {"le16", 2, false, 0xA1B2, {0xB2, 0xA1}},
    {"be16", 2, true, 0xA1B2, {0xA1, 0xB2}},
    {"le32", 4, false, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
    {"be32", 4, true, 0x01020304, {0x01, 0x02, 0x03, 0x04}},
    {"le32 high bit", 4, false, 0xFF000080, {0x80, 0x00, 0x00, 0xFF}},
    {"be32 high bit", 4, true, 0x80FFFFFF, {0x80, 0xFF, 0xFF, 0xFF}},
    {"le64", 8, false, 0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"be64", 8, true, 0x8102030405060708, {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
};

void Store(const Case& c, uint8_t* p) {
    // The sign carries the byte order: a little-endian 4-byte case gives 4, a big-endian one -4. A
    // width other than 2, 4 or 8 would store nothing.
    switch (c.width * (c.big ? -1 : 1)) {
        case 2:
            base::StoreLe16(p, static_cast<uint16_t>(c.value));
            break;
        case -2:
            base::StoreBe16(p, static_cast<uint16_t>(c.value));
            break;
        case 4:
            base::StoreLe32(p, static_cast<uint32_t>(c.value));
            break;
        case -4:
            base::StoreBe32(p, static_cast<uint32_t>(c.value));
            break;
        case 8:
            base::StoreLe64(p, c.value);
            break;
        case -8:
            base::StoreBe64(p, c.value);
            break;
    }
}

uint64_t Load(const Case& c, const uint8_t* p) {
    switch (c.width * (c.big ? -1 : 1)) {
        case 2:
            return base::LoadLe16(p);
        case -2:
            return base::LoadBe16(p);
        case 4:
            return base::LoadLe32(p);
        case -4:
            return base::LoadBe32(p);
        case 8:
            return base::LoadLe64(p);
        default:
            return base::LoadBe64(p);
    }
}

TEST(ByteOrder, StoresTheKnownLayoutAndLoadsItBack) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Room for one canary byte, up to eight bytes of value and at least one canary after them.
        uint8_t buffer[10];
        std::memset(buffer, 0x5A, sizeof buffer);
        Store(c, buffer + 1);
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(0, std::memcmp(buffer + 1, c.layout.data(), static_cast<size_t>(c.width)));
        // For a 2-byte case this is buffer[3], the first byte past the value.
        EXPECT_EQ(buffer[1 + c.width], 0x5A);
        EXPECT_EQ(Load(c, buffer + 1), c.value);
    }
}

static_assert(base::LoadBe16(Bytes{0x12, 0x34}.data()) == 0x1234, "usable in constant expressions");

}  // namespace
