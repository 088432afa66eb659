// Digits of hexadecimal (and other radix) texts, without the locale.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// 0..15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for anything else.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// c as a digit of any radix up to 36 ('0'-'9', then letters of either case); 36 for anything
// else, so that "DigitValue(c) < radix" tells whether c belongs to the number.
constexpr unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A') + 10;
    return 36;
}

// The digit for the low four bits of value.
constexpr char HexDigitUpper(unsigned value) {
    return "0123456789ABCDEF"[value & 0x0F];
}
constexpr char HexDigitLower(unsigned value) {
    return "0123456789abcdef"[value & 0x0F];
}

// Two upper-case digits of a byte into out[0] and out[1].
constexpr void ByteToHex(uint8_t byte, char* out) {
    out[0] = HexDigitUpper(byte >> 4);
    out[1] = HexDigitUpper(byte);
}

// Upper-case hexadecimal of the low digits*4 bits of value, exactly digits long, no prefix.
inline std::string HexUpper(uint64_t value, int digits) {
    std::string text(digits > 0 ? static_cast<size_t>(digits) : 0, '0');
    for (size_t i = text.size(); i-- > 0; value >>= 4)
        text[i] = HexDigitUpper(static_cast<unsigned>(value));
    return text;
}

}  // namespace base
