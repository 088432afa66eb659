/*
 * Parses numbers from C strings, writes numbers into caller-owned buffers, walks separated lists
 * and offers small character, copy and fill helpers. The public functions are mostly thin fronts
 * over shared workers: both parsers use ParseDigits, field and word lookups meet in NextFieldOf,
 * and the FormatNumber overloads share one template that first has RebuildNumberFormat check the
 * format. No state is kept between calls; a walk over a list lives entirely in the caller's
 * cursor. TakeToken and TakeTokenAny write into the text they split, while the field functions
 * leave it untouched and report a length instead.
 */
#include "foundation/runtime/RuntimeText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/AsciiCase.h"
#include "platform/base/HexDigits.h"

namespace foundation::rt {

namespace {

using ::base::DigitValue;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool HasHexPrefix(const char* text) {
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Digits of radix from p, saturated at limit; *overflow set when exceeded.
uint64_t ParseDigits(const char* p, int radix, uint64_t limit, bool* overflow) {
    uint64_t value = 0;
    for (; DigitValue(*p) < static_cast<unsigned>(radix); ++p) {
        const auto digit = static_cast<uint64_t>(DigitValue(*p));
        // Tests before multiplying, so the product cannot wrap. With limit 4294967295, radix 10
        // and value 429496729, digit 5 passes (4294967290 / 10 = 429496729), but digit 6 lowers
        // the quotient to 429496728 and saturates.
        if (value > (limit - digit) / static_cast<uint64_t>(radix)) {
            *overflow = true;
            value = limit;
        } else if (!*overflow) {
            // Once overflow is set the value stays at limit, while the loop still runs over the
            // remaining digits.
            value = value * static_cast<uint64_t>(radix) + digit;
        }
    }
    return value;
}

bool IsSeparatorOf(char c, char separator, const char* separators) {
    if (separators != nullptr) {
        // strchr also finds the terminating NUL, so without the first test the end of the text
        // would count as a separator and the scans would run past it.
        return c != '\0' && std::strchr(separators, c) != nullptr;
    }
    return c == separator && c != '\0';
}

// Shared by the field and word functions; a non-null separators set takes precedence over the
// single separator. For ",, ab cd ,x" with ',' it returns "ab cd" with length 5 and leaves the
// cursor on the comma after it, which the next call skips. At the end the cursor rests on the NUL,
// so further calls keep returning null.
const char* NextFieldOf(const char** cursor, char separator, const char* separators, unsigned* length) {
    if (cursor == nullptr || *cursor == nullptr) {
        return nullptr;
    }
    const char* p = *cursor;
    while (*p != '\0') {
        // Blanks and separators are skipped together, so runs of separators yield no empty fields.
        while (IsBlank(*p) || IsSeparatorOf(*p, separator, separators)) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !IsSeparatorOf(*p, separator, separators)) {
            ++p;
        }
        const char* end = p;
        // Only trailing blanks are left to trim; blanks inside a field stay part of it.
        while (end > start && IsBlank(end[-1])) {
            --end;
        }
        if (end > start) {
            *cursor = p;
            if (length != nullptr) {
                *length = static_cast<unsigned>(end - start);
            }
            return start;
        }
    }
    *cursor = p;
    return nullptr;
}

bool FieldEquals(const char* field, size_t length, const char* word, bool caseSensitive) {
    // A field is not NUL-terminated, so its length must match first; otherwise a word that merely
    // starts with the field would compare equal.
    if (std::strlen(word) != length) {
        return false;
    }
    return caseSensitive ? std::strncmp(field, word, length) == 0
                         : base::EqualNoCase(std::string_view(field, length), word);
}

// Counts only the fields NextFieldOf returns, so "b" in "a,,b" has index 1, not 2. With a
// separator an empty word is never found, since no field is empty.
int FindWordOf(const char* list, const char* word, char separator, const char* separators,
               bool caseSensitive) {
    if (list == nullptr || word == nullptr) {
        return -1;
    }
    if (separator == '\0' && (separators == nullptr || *separators == '\0')) {
        unsigned length = 0;
        const char* cursor = list;
        const char* field = NextFieldOf(&cursor, '\0', nullptr, &length);
        if (field == nullptr) {
            // A list that is empty or all blanks trims to nothing, which equals only the empty
            // word.
            return *word == '\0' ? 0 : -1;
        }
        return FieldEquals(field, length, word, caseSensitive) ? 0 : -1;
    }
    const char* cursor = list;
    unsigned length = 0;
    for (int index = 0;; ++index) {
        const char* field = NextFieldOf(&cursor, separator, separators, &length);
        if (field == nullptr) {
            return -1;
        }
        if (FieldEquals(field, length, word, caseSensitive)) {
            return index;
        }
    }
}

// A format rebuilt around its one integer conversion, with the length modifier
// of the value's type ("ll" for 64 bits, none for 32) in place of the one
// written; *isSigned tells whether the conversion is d or i. False when the
// format holds no integer conversion, more than one, or a width or precision
// above 120.
bool RebuildNumberFormat(const char* format, bool wide, std::string& out, bool* isSigned) {
    out.clear();
    bool found = false;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += "%%";
            p += 2;
            continue;
        }
        // The caller passes exactly one argument to snprintf, so a second conversion must be
        // refused.
        if (found) {
            return false;
        }
        found = true;
        out += *p++;
        // The NUL test is needed because strchr would match the terminator and the copy would run
        // past the end.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
            out += *p++;
        }
        // The first pass reads the width, the second the precision, if a dot follows. A '*' is not
        // accepted here and fails at the conversion test below, so no width is ever read from a
        // missing argument.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*p != '.') {
                    break;
                }
                out += *p++;
            }
            int digits = 0;
            int value = 0;
            while (*p >= '0' && *p <= '9') {
                value = value * 10 + (*p - '0');
                // The digit count bounds value at three digits, so leading zeros or long numbers
                // cannot overflow the int.
                if (++digits > 3 || value > 120) {
                    return false;
                }
                out += *p++;
            }
        }
        // Drops I64 or I32 and then any standard length letters: "%08I64X" becomes "%08llX" for a
        // 64-bit value and "%08X" for a 32-bit one.
        if (p[0] == 'I' && ((p[1] == '6' && p[2] == '4') || (p[1] == '3' && p[2] == '2'))) {
            p += 3;
        }
        while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) {
            ++p;
        }
        if (*p == '\0' || std::strchr("diuxXo", *p) == nullptr) {
            return false;
        }
        *isSigned = *p == 'd' || *p == 'i';
        if (wide) {
            out += "ll";
        }
        out += *p++;
    }
    return found;
}

// Takes the value as raw bits, because the conversion in the format, not the caller's type,
// decides the sign: the bits 0xFFFFFFFF print as -1 with "%d" and as 4294967295 with "%u".
template <typename Signed>
char* FormatNumberOf(char* buffer, size_t size, std::make_unsigned_t<Signed> bits, const char* format,
                     const char* defaultFormat) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    // Terminated first, so a rejected format leaves an empty text.
    buffer[0] = '\0';
    constexpr bool kWide = sizeof(Signed) == 8;
    std::string rebuilt;
    bool isSigned = false;
    if (format == nullptr || *format == '\0') {
        format = defaultFormat;
    }
    if (!RebuildNumberFormat(format, kWide, rebuilt, &isSigned)) {
        return buffer;
    }
    // The value is passed as the type the conversion reads.
    if (kWide) {
        if (isSigned) {
            // Going through Signed before widening keeps the sign of the original width.
            std::snprintf(buffer, size, rebuilt.c_str(), static_cast<long long>(static_cast<Signed>(bits)));
        } else {
            std::snprintf(buffer, size, rebuilt.c_str(), static_cast<unsigned long long>(bits));
        }
    } else if (isSigned) {
        std::snprintf(buffer, size, rebuilt.c_str(), static_cast<int>(static_cast<Signed>(bits)));
    } else {
        std::snprintf(buffer, size, rebuilt.c_str(), static_cast<unsigned>(bits));
    }
    return buffer;
}

}  // namespace

uint32_t ParseInt32Text(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // The words must be the entire text; surrounding blanks prevent a match.
    if (base::EqualNoCase(text, "TRUE") || base::EqualNoCase(text, "YES")) {
        return 1;
    }
    if (base::EqualNoCase(text, "FALSE")) {
        return 0;
    }
    bool overflow = false;
    // The prefix is looked for at the very first character, before whitespace is skipped.
    if (HasHexPrefix(text)) {
        return static_cast<uint32_t>(ParseDigits(text + 2, 16, 0xFFFFFFFFu, &overflow));
    }
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    const auto value = static_cast<uint32_t>(ParseDigits(p, 10, 0xFFFFFFFFu, &overflow));
    // Tested before the sign is applied: "-4294967296" gives 0xFFFFFFFF, not the negation of the
    // saturated value, which would be 1.
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    // Negation is modulo 2^32, so "-5" gives 0xFFFFFFFB.
    return negative ? 0u - value : value;
}

int64_t ParseInt64Text(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (IsBlank(*text)) {
        ++text;
    }
    if (HasHexPrefix(text)) {
        uint64_t value = 0;
        for (const char* p = text + 2; DigitValue(*p) < 16; ++p) {
            // Hexadecimal digits do not saturate here: each shift pushes the oldest bits out, so
            // the last 16 digits remain and can set the sign bit.
            value = (value << 4) | static_cast<uint64_t>(DigitValue(*p));
        }
        return static_cast<int64_t>(value);
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    bool overflow = false;
    // The negative range reaches one further than the positive one, so the limit depends on the
    // sign. ParseDigits already clamps to it, which is why the overflow flag is not consulted.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    const uint64_t magnitude = ParseDigits(text, 10, limit, &overflow);
    if (negative) {
        // The magnitude 2^63 does not fit int64_t, so the minimum is returned directly instead of
        // being negated.
        return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    }
    return static_cast<int64_t>(magnitude);
}

char* Int64ToText(uint64_t value, char* buffer, size_t size, int width, int radix) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    if (radix < 2 || radix > 36) {
        radix = 16;
    }
    if (width < 0 || width > 120) {
        width = 0;
    }
    // Sized for 64 binary digits, the longest case. Digits are collected lowest first and read
    // backwards below.
    char digits[65] = {};
    int count = 0;
    // The body runs at least once, so zero still produces a digit.
    do {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % static_cast<uint64_t>(radix)];
        value /= static_cast<uint64_t>(radix);
    } while (value != 0);
    char text[kInt64TextSize] = {};
    size_t n = 0;
    if (radix == 16) {
        text[n++] = '0';
        text[n++] = 'x';
    }
    // 0x1234 in radix 16 with width 2 gives "0x34", and 255 with width 4 gives "0x00ff". The
    // prefix is not counted in width.
    const int shown = width > 0 ? width : count;
    for (int i = shown - 1; i >= 0; --i) {
        text[n++] = i < count ? digits[i] : (radix == 16 ? '0' : ' ');
    }
    const size_t copy = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
    return buffer;
}

char* TakeToken(char** cursor, char separator) {
    // A NUL separator makes this an empty set, so the rest of the text comes back as one token.
    const char separators[2] = {separator, '\0'};
    return TakeTokenAny(cursor, separators);
}

// Unlike the field functions this keeps empty tokens and trims nothing: "a,,b" gives "a", "" and
// "b", and "a," gives "a" and then "". The text must be writable, and tokens point into it.
char* TakeTokenAny(char** cursor, const char* separators) {
    if (cursor == nullptr || *cursor == nullptr) {
        return nullptr;
    }
    char* token = *cursor;
    char* end = separators != nullptr && *separators != '\0' ? std::strpbrk(token, separators) : nullptr;
    if (end == nullptr) {
        *cursor = nullptr;
    } else {
        *end = '\0';
        *cursor = end + 1;
    }
    return token;
}

const char* NextField(const char** cursor, char separator, unsigned* length) {
    return NextFieldOf(cursor, separator, nullptr, length);
}

const char* NextFieldAny(const char** cursor, const char* separators, unsigned* length) {
    // A null set is treated as an empty one: the rest of the text is a single trimmed field.
    return NextFieldOf(cursor, '\0', separators != nullptr ? separators : "", length);
}

int FindWordIndex(const char* list, const char* word, char separator, bool caseSensitive) {
    return FindWordOf(list, word, separator, nullptr, caseSensitive);
}

int FindWordIndexAny(const char* list, const char* word, const char* separators, bool caseSensitive) {
    return FindWordOf(list, word, '\0', separators != nullptr ? separators : "", caseSensitive);
}

char FindMatchingBracket(char c) {
    switch (c) {
        case '(':
            return ')';
        case ')':
            return '(';
        case '<':
            return '>';
        case '>':
            return '<';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        default:
            return 0;
    }
}

// Characters that are no hexadecimal digit give 0, just as '0' does, so a caller that must tell
// them apart has to check beforehand.
int HexDigitValue(char c) {
    const int value = base::HexDigitValue(c);
    return value < 0 ? 0 : value;
}

// 0 means the letter has no entry here; that includes the quote, backslash and digit escapes.
char EscapeLetterValue(char c) {
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return 0;
    }
}

bool EndsWith(const char* text, const char* tail) {
    if (text == nullptr || tail == nullptr) {
        return false;
    }
    const size_t a = std::strlen(text);
    const size_t b = std::strlen(tail);
    // The length test comes first because text + a - b would otherwise point before the text. An
    // empty tail matches any non-null text.
    return b <= a && std::memcmp(text + a - b, tail, b) == 0;
}

bool StartsWith(const char* text, const char* head) {
    return text != nullptr && head != nullptr && std::strncmp(text, head, std::strlen(head)) == 0;
}

bool IsNullGuid(const GUID& id) {
    return id == GUID{};
}

char* FormatNumber(char* buffer, size_t size, int32_t value, const char* format) {
    return FormatNumberOf<int32_t>(buffer, size, static_cast<uint32_t>(value), format, "%d");
}

char* FormatNumber(char* buffer, size_t size, uint32_t value, const char* format) {
    return FormatNumberOf<int32_t>(buffer, size, value, format, "%u");
}

char* FormatNumber(char* buffer, size_t size, int64_t value, const char* format) {
    // The default needs no "ll", since the rebuild adds it for 64-bit values.
    return FormatNumberOf<int64_t>(buffer, size, static_cast<uint64_t>(value), format, "%d");
}

char* FormatNumber(char* buffer, size_t size, uint64_t value, const char* format) {
    return FormatNumberOf<int64_t>(buffer, size, value, format, "%u");
}

char* DuplicateText(const char* text, bool nonEmpty) {
    if (text == nullptr || (nonEmpty && *text == '\0')) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    // Keeps the rounding below from wrapping around, which would yield a block too small for the
    // copy.
    if (length > std::numeric_limits<size_t>::max() - 128) {
        return nullptr;
    }
    // The terminator is counted before rounding up: length 127 takes 128 bytes, length 128 takes
    // 256.
    const size_t block = (length + 1 + 127) / 128 * 128;
    auto* copy = static_cast<char*>(std::malloc(block));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

void* FillBytes(void* buffer, uint8_t value, size_t count) {
    if (buffer != nullptr) {
        std::memset(buffer, value, count);
    }
    return buffer;
}

// count is in 16-bit elements, not bytes.
uint16_t* FillWords(uint16_t* buffer, uint16_t value, size_t count) {
    for (size_t i = 0; buffer != nullptr && i < count; ++i) {
        buffer[i] = value;
    }
    return buffer;
}

}  // namespace foundation::rt
