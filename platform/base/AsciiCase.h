// Comparison of texts without regard to the case of ASCII letters, independent of the locale:
// 'A'-'Z' compare as 'a'-'z'; every other byte, including bytes above 0x7F, compares as itself
// (as an unsigned value). C texts convert to std::string_view; they must not be null.
#pragma once

#include <string_view>

namespace base {

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// <0, 0 or >0 as a sorts before, with or after b; a prefix sorts first.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);

// A std::map/std::set ordering on CompareNoCase.
struct LessNoCaseOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return LessNoCase(a, b); }
};

}  // namespace base
