/*
 * Reads and writes a file's text as UTF-8 without a byte-order mark. Single bytes and strings pass
 * through unchanged, while 16-bit characters are converted by ReadUtf8CodePoint and EncodeUtf8.
 * The methods keep nothing between calls, so each 16-bit unit has to be a whole character by
 * itself.
 */
#include "foundation/AnsiEncoder.h"

#include <cstring>

#include "foundation/FileReadWriter.h"
#include "foundation/RuntimeHelpers.h"

namespace foundation {

const uint8_t* CAnsiEncoder::GetByteOrderMark(unsigned* length) const {
    *length = 0;
    return nullptr;
}

bool CAnsiEncoder::ReadAnsiChar(CFileReadWriter& reader, char* out) const {
    return reader.ReadExact(out, 1);
}

// The ANSI text is UTF-8: a character takes one to four bytes.
bool CAnsiEncoder::ReadWideChar(CFileReadWriter& reader, char16_t* out) const {
    char32_t cp = 0;
    char bytes[4] = {};
    unsigned count = 0;
    if (!ReadUtf8CodePoint(reader, &cp, bytes, &count)) {
        return false;
    }
    // U+1F600, for one, is refused here, after its four bytes have been read from the file.
    if (cp > 0xFFFF) {
        SetThreadLastError(1113);  // not one 16-bit unit
        return false;
    }
    *out = static_cast<char16_t>(cp);
    return true;
}

bool CAnsiEncoder::WriteAnsiChar(CFileReadWriter& writer, char c) const {
    return writer.WriteBytes(&c, 1);
}

bool CAnsiEncoder::WriteWideChar(CFileReadWriter& writer, char16_t c) const {
    char bytes[4] = {};
    const unsigned count = EncodeUtf8(c, bytes);
    // A count of 0 means half of a surrogate pair, such as 0xD83D; nothing is written for it.
    if (count == 0) {
        SetThreadLastError(1113);
        return false;
    }
    return writer.WriteBytes(bytes, count);
}

int CAnsiEncoder::WriteString(CFileReadWriter& writer, const char* text, int length) const {
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (count == 0) {
        return 0;
    }
    return writer.WriteBytes(text, static_cast<unsigned>(count)) ? static_cast<int>(count) : -1;
}

}  // namespace foundation
