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

}  // namespace foundation::rt
