// The text encoders of the file archive: one stateless instance per encoding,
// found by encoding code. Each knows its byte-order mark and value byte order
// and converts characters between the program's ANSI text (UTF-8 here) and the
// file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace foundation {

class CFileReadWriter;

inline constexpr unsigned kEncodingNone = 0;
inline constexpr unsigned kEncodingAnsi = 1;
inline constexpr unsigned kEncodingUtf16 = 2;
inline constexpr unsigned kEncodingUtf16Big = 3;
inline constexpr unsigned kEncodingUtf7 = 4;
inline constexpr unsigned kEncodingUtf8 = 5;

class CCharEncoder {
public:
    virtual bool IsBigEndian() const = 0;
    // The mark bytes (null for none) and their count.
    virtual const uint8_t* GetByteOrderMark(unsigned* length) const = 0;
    // The operations return false with the thread's last error set (38 at the
    // end of the file).
    virtual bool ReadAnsiChar(CFileReadWriter& reader, char* out) const = 0;
    virtual bool ReadWideChar(CFileReadWriter& reader, char16_t* out) const = 0;
    virtual bool WriteAnsiChar(CFileReadWriter& writer, char c) const = 0;
    virtual bool WriteWideChar(CFileReadWriter& writer, char16_t c) const = 0;
    // length -1: up to the NUL. The number of units written, -1 on failure.
    virtual int WriteString(CFileReadWriter& writer, const char* text, int length) const = 0;

protected:
    ~CCharEncoder() = default;
};

// The encoder of a code, or null (code 4 and unknown codes have none).
CCharEncoder* GetEncoderByCodePage(unsigned code);
// The code whose byte-order mark starts the file; 0 for none, an invalid
// handle, an empty file or a failing read. The file pointer is kept.
unsigned DetectEncoding(int fd);

// Strict UTF-8: one character of 1 to 4 bytes read from the reader; false
// (last error 38 at the end, 0xA001051F for an invalid sequence) otherwise.
bool ReadUtf8CodePoint(CFileReadWriter& reader, char32_t* out, char* bytes, unsigned* count);
// The UTF-8 bytes of a code point (1 to 4), 0 for a surrogate or a value
// beyond U+10FFFF.
unsigned EncodeUtf8(char32_t cp, char* out);
// The expected length of a sequence from its lead byte, 0 for a bad lead byte.
unsigned Utf8SequenceLength(uint8_t lead);
// Decodes a whole sequence strictly; false for an invalid one.
bool DecodeUtf8(const char* bytes, unsigned count, char32_t* out);

// The ANSI text is UTF-8. A character written byte by byte is collected in the
// writer until it is whole: *complete tells whether c completed one (in *cp).
// False (last error 1113) when c can neither start nor continue a character,
// or when it cuts short the character before it, which is dropped; c itself
// still starts the next character when it can.
bool CollectAnsiByte(CFileReadWriter& writer, char c, char32_t* cp, bool* complete);
// The code points of a whole ANSI text; false (last error 1113) for a text
// that is not valid UTF-8.
bool DecodeAnsiText(const char* text, size_t length, std::u32string& out);

// Shared by the encoders whose text bytes are UTF-8 (ANSI is UTF-8 here): one
// 16-bit character read from UTF-8 (last error 1113 when it does not fit one
// unit); one written as UTF-8, the two halves of a surrogate pair in two calls
// (the first is kept until the second comes; a half without its partner gives
// last error 1113); a text written as its bytes once it has been checked to be
// valid (its length, 0 for none, -1 on failure).
bool ReadWideCharAsUtf8(CFileReadWriter& reader, char16_t* out);
bool WriteWideCharAsUtf8(CFileReadWriter& writer, char16_t c);
int WriteTextBytes(CFileReadWriter& writer, const char* text, int length, bool check);

}  // namespace foundation
