// Numbers in the writer's state file and on the tool's command line: decimal, or hexadecimal with
// a 0x prefix; the whole text, no sign, no locale, and no more than the target type holds.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/HexDigits.h"

namespace emulator {

template <typename T>
bool ParseUnsigned(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        first += 2;
        base = 16;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value, base);
    if (first == last || ec != std::errc() || end != last || value > std::numeric_limits<T>::max()) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

// A fault filter: "any" (-1) or a byte value.
inline bool ParseFilter(const std::string& text, int& out) {
    if (text == "any") {
        out = -1;
        return true;
    }
    uint8_t value = 0;
    if (!ParseUnsigned(text, value)) {
        return false;
    }
    out = value;
    return true;
}

inline std::string FilterText(int value) {
    return value < 0 ? "any" : "0x" + base::HexUpper(static_cast<uint32_t>(value), 2);
}

// "0" or "1".
inline bool ParseFlag(const std::string& text, bool& out) {
    if (text != "0" && text != "1") {
        return false;
    }
    out = text == "1";
    return true;
}

}  // namespace emulator
