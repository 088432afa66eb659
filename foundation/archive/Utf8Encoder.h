// The UTF-8 text encoder (mark EF BB BF). The ANSI text is UTF-8 here, so ANSI
// bytes are written as they are and read back one whole character at a time.
#pragma once

#include "foundation/archive/CharEncoder.h"

namespace foundation {

class CUtf8Encoder : public CCharEncoder {
public:
    bool IsBigEndian() const override { return false; }
    const uint8_t* GetByteOrderMark(unsigned* length) const override;
    bool ReadAnsiChar(CFileReadWriter& reader, char* out) const override;
    bool ReadWideChar(CFileReadWriter& reader, char16_t* out) const override;
    bool WriteAnsiChar(CFileReadWriter& writer, char c) const override;
    bool WriteWideChar(CFileReadWriter& writer, char16_t c) const override;
    int WriteString(CFileReadWriter& writer, const char* text, int length) const override;
};

}  // namespace foundation
