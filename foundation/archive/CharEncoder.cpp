/*
 * Finds the encoder for a code or for a file's leading mark, and holds the strict UTF-8 conversion
 * that the encoders share. Reading goes from the lead byte to its sequence length, then through
 * DecodeUtf8, which rejects malformed input. Writing may take a character in pieces, as single
 * bytes or surrogate halves, and the unfinished piece is kept in the CFileReadWriter, not here.
 * Calls for one character must therefore use the same writer, in order.
 */
#include "foundation/archive/CharEncoder.h"

#include <unistd.h>

#include <cstring>

#include "foundation/archive/AnsiEncoder.h"
#include "foundation/archive/FileReadWriter.h"
#include "foundation/archive/Utf16BigEncoder.h"
#include "foundation/archive/Utf16Encoder.h"
#include "foundation/archive/Utf8Encoder.h"
#include "foundation/runtime/RuntimeHelpers.h"

namespace foundation {

namespace {

// One shared instance per encoding, handed out by pointer from the table below; callers do not own
// what they get.
CUtf8Encoder g_utf8;
CUtf16BigEncoder g_utf16Big;
CUtf16Encoder g_utf16;
CAnsiEncoder g_ansi;

struct EncoderEntry {
    unsigned code = 0;
    CCharEncoder* encoder = nullptr;
};

// Table order is the order in which byte-order marks are tried.
const EncoderEntry kEncoders[] = {
    {kEncodingUtf8, &g_utf8},
    {kEncodingUtf16Big, &g_utf16Big},
    {kEncodingUtf16, &g_utf16},
    {kEncodingAnsi, &g_ansi},
};

}  // namespace

CCharEncoder* GetEncoderByCodePage(unsigned code) {
    for (const EncoderEntry& entry : kEncoders) {
        if (entry.code == code) {
            return entry.encoder;
        }
    }
    return nullptr;
}

unsigned DetectEncoding(int fd) {
    int64_t size = 0;
    if (fd < 0 || !GetFileSize64(fd, &size) || size == 0) {
        return 0;
    }
    // The longest mark in the table sets how much is read. It must fit in head, so a mark of more
    // than 8 bytes would need a larger buffer.
    unsigned longest = 0;
    for (const EncoderEntry& entry : kEncoders) {
        unsigned length = 0;
        entry.encoder->GetByteOrderMark(&length);
        longest = length > longest ? length : longest;
    }
    int64_t saved = 0;
    if (!GetFilePosition64(fd, &saved)) {
        return 0;
    }
    uint8_t head[8] = {};
    // pread takes its own offset, so the caller's file position does not move.
    const ssize_t got = pread(fd, head, longest, 0);
    if (got < 0) {
        return 0;
    }
    for (const EncoderEntry& entry : kEncoders) {
        unsigned length = 0;
        const uint8_t* mark = entry.encoder->GetByteOrderMark(&length);
        // An encoder without a mark reports length 0, and comparing zero bytes would match every
        // file. The check on got keeps the zero fill of head from being compared as if it were
        // file content. The first match wins, so a mark that begins like a longer one has to come
        // after it in the table.
        if (length != 0 && static_cast<unsigned>(got) >= length && std::memcmp(head, mark, length) == 0) {
            return entry.code;
        }
    }
    return 0;
}

// The gaps are deliberate: 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start
// overlong forms, and 0xF5 upwards would pass U+10FFFF.
unsigned Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool DecodeUtf8(const char* bytes, unsigned count, char32_t* out) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (count == 0 || Utf8SequenceLength(b[0]) != count) {
        return false;
    }
    if (count == 1) {
        *out = b[0];
        return true;
    }
    // The mask drops the length bits of the lead byte, and each further byte adds six bits. For E2
    // 82 AC, count is 3 and the mask 0x0F, so cp goes 0x2, 0x82, 0x20AC.
    char32_t cp = b[0] & (0xFF >> (count + 1));
    for (unsigned i = 1; i < count; ++i) {
        if ((b[i] & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (b[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are invalid.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by count: E0 80 80 decodes to 0, below 0x800, and is refused although
    // its bits are well formed. ED A0 80 gives 0xD800 and fails as a surrogate.
    if (cp < kMinimum[count] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    *out = cp;
    return true;
}

// The caller's buffer needs room for four bytes. Nothing is stored when the result is 0.
unsigned EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return 0;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    // U+1F600 becomes F0 9F 98 80.
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Reads byte by byte so that nothing after the character is consumed. On failure *count stays 0,
// but the bytes already read are not given back to the reader.
bool ReadUtf8CodePoint(CFileReadWriter& reader, char32_t* out, char* bytes, unsigned* count) {
    *count = 0;
    if (!reader.ReadExact(bytes, 1)) {
        return false;
    }
    const unsigned length = Utf8SequenceLength(static_cast<uint8_t>(bytes[0]));
    if (length == 0) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
        return false;
    }
    for (unsigned i = 1; i < length; ++i) {
        if (!reader.ReadExact(bytes + i, 1)) {
            return false;
        }
    }
    if (!DecodeUtf8(bytes, length, out)) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
        return false;
    }
    *count = length;
    return true;
}

bool ReadWideCharAsUtf8(CFileReadWriter& reader, char16_t* out) {
    char32_t cp = 0;
    char bytes[4] = {};
    unsigned count = 0;
    if (!ReadUtf8CodePoint(reader, &cp, bytes, &count)) {
        return false;
    }
    if (cp > 0xFFFF) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);  // not one 16-bit unit
        return false;
    }
    *out = static_cast<char16_t>(cp);
    return true;
}

// The pending bytes and their count live in the writer, and count is a reference, so changes to it
// last until the next call. E2, 82 and AC in three calls give incomplete, incomplete, then
// complete with *cp 0x20AC.
bool CollectAnsiByte(CFileReadWriter& writer, char c, char32_t* cp, bool* complete) {
    *complete = false;
    const auto byte = static_cast<uint8_t>(c);
    uint8_t* pending = writer.PendingAnsi();
    unsigned& count = writer.PendingAnsiCount();
    if (count != 0 && (byte & 0xC0) == 0x80) {
        pending[count++] = byte;
        if (count < Utf8SequenceLength(pending[0])) {
            return true;
        }
        const bool valid = DecodeUtf8(reinterpret_cast<const char*>(pending), count, cp);
        // Cleared before the result is examined, so an invalid sequence is dropped and cannot
        // spoil the next character.
        count = 0;
        if (!valid) {
            SetThreadLastError(kSystemErrorNoUnicodeTranslation);
            return false;
        }
        *complete = true;
        return true;
    }
    // The result can be false while *complete is true: after a lone E2, the byte 0x41 reports the
    // cut character and still delivers 0x41. Callers have to look at both.
    bool ok = count == 0;  // a character before this byte was cut short
    count = 0;
    const unsigned length = Utf8SequenceLength(byte);
    if (length == 0) {
        ok = false;
    } else if (length == 1) {
        *cp = byte;
        *complete = true;
    } else {
        pending[0] = byte;
        count = 1;
    }
    if (!ok) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
    }
    return ok;
}

bool DecodeAnsiText(const char* text, size_t length, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < length;) {
        const unsigned count = Utf8SequenceLength(static_cast<uint8_t>(text[i]));
        char32_t cp = 0;
        // The remaining length is checked before decoding, so a sequence cut off by the end of the
        // text is never read past it. On failure out keeps the characters decoded so far.
        if (count == 0 || count > length - i || !DecodeUtf8(text + i, count, &cp)) {
            SetThreadLastError(kSystemErrorNoUnicodeTranslation);
            return false;
        }
        out.push_back(cp);
        i += count;
    }
    return true;
}

bool WriteWideCharAsUtf8(CFileReadWriter& writer, char16_t c) {
    // Zero means that no first half is waiting; a real one is at least 0xD800.
    char16_t& high = writer.PendingHighSurrogate();
    const bool firstHalf = c >= 0xD800 && c <= 0xDBFF;
    const bool secondHalf = c >= 0xDC00 && c <= 0xDFFF;
    // Unless c completes a pair, a first half kept from before has lost its
    // partner and is dropped.
    const bool ok = secondHalf ? high != 0 : high == 0;
    char32_t cp = c;
    if (secondHalf && high != 0) {
        // Each half carries ten bits. D83D then DE00 gives 0x10000 + (0x3D << 10 | 0x200), which
        // is 0x1F600.
        cp = 0x10000 + ((static_cast<char32_t>(high - 0xD800) << 10) | (c - 0xDC00));
    }
    high = firstHalf ? c : 0;
    bool written = true;
    // A first half is only stored, and a second half without a partner is skipped. An ordinary
    // character after an abandoned first half is still written, though the call returns false for
    // the lost half.
    if (!firstHalf && !(secondHalf && !ok)) {
        char bytes[4] = {};
        written = writer.WriteBytes(bytes, EncodeUtf8(cp, bytes));
    }
    if (!ok) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
    }
    return ok && written;
}

int WriteTextBytes(CFileReadWriter& writer, const char* text, int length, bool check) {
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (count == 0) {
        return 0;
    }
    // Decoded only to validate; the original bytes are what gets written. Checking comes first, so
    // an invalid text leaves nothing in the file.
    std::u32string checked;
    if (check && !DecodeAnsiText(text, count, checked)) {
        return -1;
    }
    return writer.WriteBytes(text, static_cast<unsigned>(count)) ? static_cast<int>(count) : -1;
}

}  // namespace foundation
