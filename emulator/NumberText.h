// Numbers in the writer's state file and on the tool's command line: decimal, or hexadecimal with
// a 0x prefix; the whole text, no sign, no locale, and no more than the target type holds.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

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

}  // namespace emulator
