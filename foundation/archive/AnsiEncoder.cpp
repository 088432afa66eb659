#include "foundation/archive/AnsiEncoder.h"

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/FileReadWriter.h"
#include "foundation/runtime/RuntimeHelpers.h"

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
    return ReadWideCharAsUtf8(reader, out);
}

bool CAnsiEncoder::WriteAnsiChar(CFileReadWriter& writer, char c) const {
    return writer.WriteBytes(&c, 1);
}

bool CAnsiEncoder::WriteWideChar(CFileReadWriter& writer, char16_t c) const {
    return WriteWideCharAsUtf8(writer, c);
}

int CAnsiEncoder::WriteString(CFileReadWriter& writer, const char* text, int length) const {
    return WriteTextBytes(writer, text, length, false);  // the bytes as they are
}

}  // namespace foundation
