// A 64-bit value made empty (0), from another, or from an 8-, 16- or 32-bit
// value: signed ones are widened with their sign, unsigned ones with zeros.
#pragma once

#include <cstdint>

namespace foundation {

class CValue64 {
public:
    constexpr CValue64() = default;
    constexpr CValue64(const CValue64&) = default;
    constexpr CValue64& operator=(const CValue64&) = default;
    constexpr explicit CValue64(int8_t value) : m_value(static_cast<uint64_t>(int64_t{value})) {}
    constexpr explicit CValue64(int16_t value) : m_value(static_cast<uint64_t>(int64_t{value})) {}
    constexpr explicit CValue64(int32_t value) : m_value(static_cast<uint64_t>(int64_t{value})) {}
    constexpr explicit CValue64(uint8_t value) : m_value(value) {}
    constexpr explicit CValue64(uint16_t value) : m_value(value) {}
    constexpr explicit CValue64(uint32_t value) : m_value(value) {}

    constexpr int64_t Signed() const { return static_cast<int64_t>(m_value); }
    constexpr uint64_t Unsigned() const { return m_value; }
    constexpr uint32_t LowPart() const { return static_cast<uint32_t>(m_value); }
    constexpr uint32_t HighPart() const { return static_cast<uint32_t>(m_value >> 32); }

    friend constexpr bool operator==(const CValue64& a, const CValue64& b) = default;

private:
    uint64_t m_value = 0;
};

}  // namespace foundation
