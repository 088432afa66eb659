// Small text and number conversions of the run-time layer. Numbers convert
// without regard to the locale.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/runtime/Guid.h"

namespace foundation::rt {

// Null or empty: 0; "TRUE"/"YES" 1, "FALSE" 0 (any case); "0x" hexadecimal,
// else decimal, as an unsigned 32-bit value (saturated, a '-' negates).
uint32_t ParseInt32Text(const char* text);
// Blanks and tabs skipped; "0x" takes the hexadecimal digits after it, else a
// signed decimal number (saturated).
int64_t ParseInt64Text(const char* text);

// Large enough for any result of Int64ToText.
inline constexpr size_t kInt64TextSize = 2 + 120 + 1;
// The unsigned value in radix (2..36, else 16), lower-case letters. width
// outside 0..120 counts as 0; a longer result keeps its last width digits, a
// shorter one is padded on the left with '0' (radix 16) or blanks. Radix 16
// gets "0x" in front. The text is cut to size and always terminated.
char* Int64ToText(uint64_t value, char* buffer, size_t size, int width, int radix);

// Splits at the next separator (replaced by NUL) and advances the cursor; the
// last token sets the cursor to null. Null when the cursor is already null.
char* TakeToken(char** cursor, char separator);
inline constexpr const char* kDefaultTokenSeparators = ",;:*~/\\|";
char* TakeTokenAny(char** cursor, const char* separators = kDefaultTokenSeparators);
// The next non-empty field with blanks and tabs around it excluded: its start
// (length in *length) and the cursor moved past it; null at the end.
const char* NextField(const char** cursor, char separator, unsigned* length);
const char* NextFieldAny(const char** cursor, const char* separators, unsigned* length);
// The 0-based index of the (non-empty) field equal to word, or -1. Without a
// separator the whole list, trimmed, is compared.
int FindWordIndex(const char* list, const char* word, char separator, bool caseSensitive);
int FindWordIndexAny(const char* list, const char* word, const char* separators, bool caseSensitive);

char FindMatchingBracket(char c);
int HexDigitValue(char c);
char EscapeLetterValue(char c);
bool EndsWith(const char* text, const char* tail);
bool StartsWith(const char* text, const char* head);
bool IsNullGuid(const GUID& id);

// A number into a fixed buffer: with a null or empty format the default "%d",
// "%u", "%lld" or "%llu" of the value's type; a given format must hold exactly
// one integer conversion (d, i, u, x, X or o, with flags, width and precision;
// its length modifier, "I64" included, is replaced by the one of the value's
// type) and any other text, '%%' included. An unusable format gives the empty
// text. The text is cut to the buffer and always terminated; returns buffer.
char* FormatNumber(char* buffer, size_t size, int32_t value, const char* format = nullptr);
char* FormatNumber(char* buffer, size_t size, uint32_t value, const char* format = nullptr);
char* FormatNumber(char* buffer, size_t size, int64_t value, const char* format = nullptr);
char* FormatNumber(char* buffer, size_t size, uint64_t value, const char* format = nullptr);

// A heap copy of text (free it with std::free) in a block rounded up to 128
// bytes. Null for a null text, and with nonEmpty also for an empty one; null
// when no memory is left.
char* DuplicateText(const char* text, bool nonEmpty);

// count bytes or 16-bit words set to value; return the buffer.
void* FillBytes(void* buffer, uint8_t value, size_t count);
uint16_t* FillWords(uint16_t* buffer, uint16_t value, size_t count);

}  // namespace foundation::rt
