// Plain C text helpers of the common class library for 8-bit texts: number parsing with the "0x"
// rule, upper-casing, bounded copies and formatting, searching, tokenizing, a tag-path extractor and
// a splitter. Numbers are read without regard to the locale and are 32 bits wide on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

namespace foundation {

// Base 16 from just behind the first "0x" in the text, else behind the first "0X", else base 10
// from the start. Inside the base the C library's rules hold: leading white space is skipped, a
// sign is accepted, reading stops at the first non-digit, no digits give 0. A magnitude above
// 0xFFFFFFFF gives 0xFFFFFFFF; a negative value wraps modulo 2^32 ("-1" gives 0xFFFFFFFF). A null
// text gives 0.
uint32_t StringToUInt(const char* text);
// The same rule, signed; the result is clamped to -0x80000000..0x7FFFFFFF.
int32_t StringToInt(const char* text);
// The leading decimal number of a text as strtol reads it in base 10 (blanks and a sign first, no
// digits give 0), saturated to 32 bits as where long is 32 bits; 0 for null.
int32_t DecimalToInt(const char* text);
// Base 16 from the start of the text (the C library's optional "0x" after the sign included).
uint32_t HexStringToUInt(const char* text);

// Turns 'a'..'z' into 'A'..'Z' in place; all other bytes stay. A null text is left alone.
void ToUpperAscii(char* text);

// When src is shorter than n bytes, copies it with its terminator; otherwise copies exactly n bytes
// and adds no terminator. Returns dst.
char* CopyStringN(char* dst, const char* src, size_t n);

// printf-style formatting into a buffer of size bytes. Returns the number of characters written, or
// -1 when the text and its terminator do not fit; the buffer then holds the empty text (when size
// is above 0).
int FormatToBuffer(char* buffer, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The first of length bytes equal to ch[0], or null.
const char* FindByte(const char* buffer, size_t length, const char* ch);
char* FindByte(char* buffer, size_t length, const char* ch);

// The first occurrence of pattern in text, or null.
const char* FindString(const char* text, const char* pattern);
char* FindString(char* text, const char* pattern);

// Re-entrant tokenizer: a null text continues from *context; runs of delimiters are skipped, so
// empty tokens never appear. Writes a terminator behind each token. Returns null at the end.
char* TokenizeString(char* text, const char* delimiters, char** context);

// path is a list of tag names separated by '\'. For each name in turn, "<name>" and "</name>" must
// both occur from the current position on, and the position moves behind "<name>". The content of
// the last name runs from there to its "</name>". Copies min(content length, *size) bytes of it to
// out: with a terminator when the content is shorter than *size, without one when it fills the
// count. *size is only read. Returns 1, or 0 (out untouched) when a tag is missing, a name is longer
// than 31 characters, or the last closing tag lies before the content.
int ExtractTagText(const char* text, const char* path, char* out, size_t* size);

// Empties list, then adds the pieces of text between commas (runs of commas give no empty pieces),
// each trimmed of blank, tab, carriage return and line feed at both ends; a piece of blanks only is
// added as an empty text. A null or empty text leaves the list empty.
void SplitAndTrim(const char* text, C_CLElementArray<C_CLString>& list);

// True when every character is a decimal digit; an empty (or null) text gives true.
bool IsDecimalString(const char* text);

}  // namespace foundation
