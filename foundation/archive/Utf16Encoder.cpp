#include "foundation/archive/Utf16Encoder.h"

#include <cstring>
#include <string>

#include "foundation/archive/FileReadWriter.h"
#include "foundation/runtime/RuntimeHelpers.h"

namespace foundation {

namespace {

bool WriteCodePoint(CFileReadWriter& writer, char32_t cp) {
    if (cp < 0x10000) {
        return writer.WriteUnit(static_cast<uint16_t>(cp));
    }
    cp -= 0x10000;
    return writer.WriteUnit(static_cast<uint16_t>(0xD800 + (cp >> 10))) &&
           writer.WriteUnit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
}

}  // namespace

const uint8_t* CUtf16Encoder::GetByteOrderMark(unsigned* length) const {
    static constexpr uint8_t kMark[] = {0xFF, 0xFE};
    *length = sizeof(kMark);
    return kMark;
}

// One character (a surrogate pair counts as one) as UTF-8: the lead byte now,
// the rest on the next reads.
bool CUtf16Encoder::ReadAnsiChar(CFileReadWriter& reader, char* out) const {
    uint16_t unit = 0;
    if (!reader.ReadUnit(&unit)) {
        return false;
    }
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        uint16_t low = 0;
        if (!reader.ReadUnit(&low)) {
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            SetThreadLastError(kSystemErrorNoUnicodeTranslation);
            return false;
        }
        cp = 0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (low - 0xDC00));
    }
    char bytes[4] = {};
    const unsigned count = EncodeUtf8(cp, bytes);
    if (count == 0) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
        return false;
    }
    *out = bytes[0];
    reader.PushBack(bytes + 1, count - 1);
    return true;
}

bool CUtf16Encoder::ReadWideChar(CFileReadWriter& reader, char16_t* out) const {
    uint16_t unit = 0;
    if (!reader.ReadUnit(&unit)) {
        return false;
    }
    *out = static_cast<char16_t>(unit);
    return true;
}

// A character of several bytes is written when its last byte arrives, and only
// when it is valid.
bool CUtf16Encoder::WriteAnsiChar(CFileReadWriter& writer, char c) const {
    char32_t cp = 0;
    bool complete = false;
    const bool ok = CollectAnsiByte(writer, c, &cp, &complete);
    if (!complete) {
        return ok;
    }
    return WriteCodePoint(writer, cp) && ok;
}

bool CUtf16Encoder::WriteWideChar(CFileReadWriter& writer, char16_t c) const {
    return writer.WriteUnit(c);
}

// The whole text is converted first: a text that is not valid writes nothing.
int CUtf16Encoder::WriteString(CFileReadWriter& writer, const char* text, int length) const {
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::u32string points;
    if (!DecodeAnsiText(text, count, points)) {
        return -1;
    }
    int units = 0;
    for (const char32_t cp : points) {
        if (!WriteCodePoint(writer, cp)) {
            return -1;
        }
        units += cp < 0x10000 ? 1 : 2;
    }
    return units;
}

}  // namespace foundation
