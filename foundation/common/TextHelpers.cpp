/*
 * Converts text to numbers and copies, formats, searches and splits C strings. Number conversion
 * has two steps: ParseNumber collects sign, magnitude and an overflow flag, then ToUInt32 or
 * ToInt32 fits them into 32 bits, whatever the width of long. The public converters differ in how
 * they pick the start, the base and the signedness. Splitting writes terminators into the text and
 * keeps its place in the caller's context, so SplitAndTrim runs it on a copy.
 */
#include "foundation/common/TextHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/HexDigits.h"

namespace foundation {
namespace {

constexpr uint64_t kMaxU32 = 0xFFFFFFFFu;

// White space of the C locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit of any base up to 36; 36 for anything else.
using ::base::DigitValue;

// The sign stays apart from the magnitude because the converters treat it differently:
// "-5000000000" becomes 0xFFFFFFFF unsigned but INT32_MIN signed.
struct ParsedNumber {
    bool negative = false;
    bool tooLarge = false;  // the magnitude is above 0xFFFFFFFF
    uint64_t magnitude = 0;
};

// strtoul's reading of a number in base 10 or 16, with the magnitude saturated above 32 bits.
ParsedNumber ParseNumber(const char* p, unsigned base) {
    ParsedNumber r;
    while (IsCSpace(*p)) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        r.negative = *p == '-';
        ++p;
    }
    // The prefix is skipped only when a hex digit follows; otherwise the number is just the "0"
    // and ends at the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
    }
    for (unsigned d = DigitValue(*p); d < base; d = DigitValue(*++p)) {
        // Once the value is too large, further digits are passed over but not added, so the 64-bit
        // magnitude cannot overflow however long the text is.
        if (!r.tooLarge) {
            r.magnitude = r.magnitude * base + d;
            r.tooLarge = r.magnitude > kMaxU32;
        }
    }
    return r;
}

// Where the number starts and in which base: behind the first "0x", else the first "0X", else the
// whole text in base 10.
ParsedNumber ParsePrefixed(const char* text) {
    const char* hex = std::strstr(text, "0x");
    if (hex == nullptr) {
        hex = std::strstr(text, "0X");
    }
    // The prefix may stand anywhere: "id 0x1F" gives 31. Text in front of it is ignored, a sign
    // included.
    return hex != nullptr ? ParseNumber(hex + 2, 16) : ParseNumber(text, 10);
}

// Unsigned 32-bit result as strtoul gives it where long is 32 bits.
uint32_t ToUInt32(const ParsedNumber& n) {
    if (n.tooLarge) {
        return 0xFFFFFFFFu;
    }
    const uint32_t value = static_cast<uint32_t>(n.magnitude);
    // A negative value wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    return n.negative ? 0u - value : value;
}

// Signed 32-bit result as strtol gives it where long is 32 bits.
int32_t ToInt32(const ParsedNumber& n) {
    if (n.negative) {
        if (n.tooLarge || n.magnitude > 0x80000000u) {
            return INT32_MIN;
        }
        // Negated in 64 bits because the magnitude 0x80000000 is allowed here and has no positive
        // int32_t form.
        return static_cast<int32_t>(-static_cast<int64_t>(n.magnitude));
    }
    if (n.tooLarge || n.magnitude > 0x7FFFFFFFu) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(n.magnitude);
}

// Longest tag name in bytes, without brackets. The tag buffers in ExtractTagText add room for the
// brackets, the slash and the terminator.
constexpr size_t kMaxTagName = 31;

}  // namespace

uint32_t StringToUInt(const char* text) {
    return text != nullptr ? ToUInt32(ParsePrefixed(text)) : 0;
}

int32_t StringToInt(const char* text) {
    return text != nullptr ? ToInt32(ParsePrefixed(text)) : 0;
}

int32_t DecimalToInt(const char* text) {
    return text != nullptr ? ToInt32(ParseNumber(text, 10)) : 0;
}

uint32_t HexStringToUInt(const char* text) {
    // Base 16 holds with or without a prefix: "1F" and "0x1F" both give 31, whereas StringToUInt
    // reads "1F" as decimal 1.
    return text != nullptr ? ToUInt32(ParseNumber(text, 16)) : 0;
}

void ToUpperAscii(char* text) {
    if (text == nullptr) {
        return;
    }
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

char* CopyStringN(char* dst, const char* src, size_t n) {
    const size_t length = strnlen(src, n);
    // The terminator is copied only if it lies within n bytes: "abc" with n = 4 arrives
    // terminated, with n = 3 it does not. Bytes of dst behind the copy are left alone, and memmove
    // allows the two ranges to overlap.
    std::memmove(dst, src, length < n ? length + 1 : n);
    return dst;
}

int FormatToBuffer(char* buffer, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, size, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so a result equal to size already means
    // truncation: "abcd" in 4 bytes returns 4. The cut text is discarded.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return -1;
    }
    return written;
}

const char* FindByte(const char* buffer, size_t length, const char* ch) {
    if (length == 0) {
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(buffer, static_cast<unsigned char>(ch[0]), length));
}

char* FindByte(char* buffer, size_t length, const char* ch) {
    return const_cast<char*>(FindByte(static_cast<const char*>(buffer), length, ch));
}

const char* FindString(const char* text, const char* pattern) {
    return std::strstr(text, pattern);
}

char* FindString(char* text, const char* pattern) {
    return std::strstr(text, pattern);
}

char* TokenizeString(char* text, const char* delimiters, char** context) {
    char* p = text != nullptr ? text : *context;
    if (p == nullptr) {
        return nullptr;
    }
    // Runs of delimiters are skipped as one, so ",,a" yields "a" and no empty pieces.
    p += std::strspn(p, delimiters);
    if (*p == '\0') {
        *context = p;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    // At the end of the text, end stays on the terminator, so the next call finds nothing left and
    // returns null.
    if (*end != '\0') {
        *end = '\0';
        ++end;
    }
    *context = end;
    return p;
}

// Each name in path is searched from behind the opening tag of the name before it. For "A\B" in
// "<A><B>xy</B></A>", pos moves behind "<A>", then behind "<B>", and "xy" is taken.
int ExtractTagText(const char* text, const char* path, char* out, size_t* size) {
    const char* pos = text;
    const char* close = nullptr;
    const char* name = path;
    for (;;) {
        const char* separator = std::strchr(name, '\\');
        const size_t nameLength =
            separator != nullptr ? static_cast<size_t>(separator - name) : std::strlen(name);
        if (nameLength > kMaxTagName) {
            return 0;
        }
        char openTag[kMaxTagName + 3];
        char closeTag[kMaxTagName + 4];
        const int openLength =
            std::snprintf(openTag, sizeof openTag, "<%.*s>", static_cast<int>(nameLength), name);
        std::snprintf(closeTag, sizeof closeTag, "</%.*s>", static_cast<int>(nameLength), name);
        const char* open = std::strstr(pos, openTag);
        close = std::strstr(pos, closeTag);
        if (open == nullptr || close == nullptr) {
            return 0;
        }
        pos = open + openLength;
        if (separator == nullptr) {
            break;
        }
        name = separator + 1;
    }
    if (close < pos) {
        // "</name>" only before "<name>": there is no content to take.
        return 0;
    }
    const size_t contentLength = static_cast<size_t>(close - pos);
    // Content is terminated only when it is shorter than *size. With "xy", a size of 3 gives a
    // terminated string; a size of 2 gives the bare two bytes, and the result is still 1.
    if (contentLength < *size) {
        std::memcpy(out, pos, contentLength);
        out[contentLength] = '\0';
    } else if (*size > 0) {
        std::memcpy(out, pos, *size);
    }
    return 1;
}

void SplitAndTrim(const char* text, C_CLElementArray<C_CLString>& list) {
    // Copied before the list is emptied, so a text that lives in the list stays readable.
    std::string copy(text != nullptr ? text : "");
    list.RemoveAll();
    char* context = nullptr;
    // "a,,b" gives two entries, but a piece of blanks is still added, since the tokenizer sees it
    // before trimming.
    for (char* piece = TokenizeString(copy.data(), ",", &context); piece != nullptr;
         piece = TokenizeString(nullptr, ",", &context)) {
        C_CLString item(piece);
        item.TrimLeft();
        item.TrimRight();
        list.Add(item);
    }
}

bool IsDecimalString(const char* text) {
    // Null counts as decimal, as does an empty text, so a caller that needs at least one digit
    // must check for that itself.
    if (text == nullptr) {
        return true;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace foundation
