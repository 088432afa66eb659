// A 16-byte interface or class identifier, compared byte for byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace foundation {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes without padding");

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace foundation
