#include "foundation/archive/Utf8Encoder.h"

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/FileReadWriter.h"
#include "foundation/runtime/RuntimeHelpers.h"

namespace foundation {

const uint8_t* CUtf8Encoder::GetByteOrderMark(unsigned* length) const {
    static constexpr uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
    *length = sizeof(kMark);
    return kMark;
}

// One whole, valid character; its lead byte now and the rest on the next reads.
bool CUtf8Encoder::ReadAnsiChar(CFileReadWriter& reader, char* out) const {
    char32_t cp = 0;
    char bytes[4] = {};
    unsigned count = 0;
    if (!ReadUtf8CodePoint(reader, &cp, bytes, &count)) {
        return false;
    }
    *out = bytes[0];
    reader.PushBack(bytes + 1, count - 1);
    return true;
}

bool CUtf8Encoder::ReadWideChar(CFileReadWriter& reader, char16_t* out) const {
    return ReadWideCharAsUtf8(reader, out);
}

// A character of several bytes is written when its last byte arrives, and only
// when it is valid.
bool CUtf8Encoder::WriteAnsiChar(CFileReadWriter& writer, char c) const {
    char32_t cp = 0;
    bool complete = false;
    const bool ok = CollectAnsiByte(writer, c, &cp, &complete);
    if (!complete) {
        return ok;
    }
    char bytes[4] = {};
    return writer.WriteBytes(bytes, EncodeUtf8(cp, bytes)) && ok;
}

bool CUtf8Encoder::WriteWideChar(CFileReadWriter& writer, char16_t c) const {
    return WriteWideCharAsUtf8(writer, c);
}

int CUtf8Encoder::WriteString(CFileReadWriter& writer, const char* text, int length) const {
    return WriteTextBytes(writer, text, length, true);
}

}  // namespace foundation
