/*
 * Small helpers over the operating system and the foundation's own types: text conversion between
 * bytes and UTF-16, logging, time and GUID texts, bit fields, file positions and sizes, settings,
 * and error texts. Many helpers that return bool report failure by storing a code in a per-thread
 * last error and returning false, mostly through one small function; success does not clear that
 * code. The log functions build a line as level name, optional place and formatted text, then hand
 * it to the single process-wide sink, and they return an error code when none is installed. The
 * GUID list functions share one parser, which relies on the single-GUID parser for each piece.
 */
#include "foundation/runtime/RuntimeHelpers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/ResultCodes.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/UiService.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace foundation {

namespace {

// Each thread starts at 0 and sees only the codes set on that thread. Helpers write it on failure
// and leave it alone on success, so a value read after a success may belong to an earlier call.
thread_local uint32_t t_lastError = 0;

// Holds one reference to the installed sink, taken and given back in InstallLogSink; null means
// that nothing is logged.
std::atomic<IQVLogSink*> g_logSink{nullptr};

// With CR LF and the closing NUL the longest line takes 4093 + 2 + 1 = 4096 bytes.
constexpr size_t kMaxLogLine = 4093;  // level name and text, before CR LF

// 65001 is the number of UTF-8; 0, 1 and 3 are treated as UTF-8 here too. Other pages are handled
// as one byte per character, with byte values equal to the first 256 code points.
bool IsUtf8CodePage(uint32_t codePage) {
    return codePage == 0 || codePage == 1 || codePage == 3 || codePage == 65001;
}

// One character of text[0..length); advances pos. Malformed input gives U+FFFD
// for one byte.
char32_t DecodeUtf8(const unsigned char* text, size_t length, size_t& pos) {
    // Needs pos < length. The lead byte sets how many bytes follow, its own payload bits and the
    // smallest value that length may carry. For E2 82 AC, extra is 2 and value goes 0x2, 0x82,
    // 0x20AC.
    const unsigned char lead = text[pos];
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte or an impossible lead takes up one byte, so the loop in Decode
        // still moves forward.
        ++pos;
        return 0xFFFD;
    }
    // Checked before any following byte is read. A text that ends in E2 82 gives two U+FFFD: one
    // for the cut lead, one for the continuation byte then met on its own.
    if (pos + static_cast<size_t>(extra) >= length) {  // the sequence runs past the text
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = text[pos + static_cast<size_t>(i)];
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as C0 80, whose value 0 is below the minimum 0x80, as well as
    // values above U+10FFFF and encoded surrogates. Only the lead is skipped, so the bytes after
    // it are tried again.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<size_t>(extra) + 1;
    return value;
}

// The length is given in bytes, and a NUL inside it is decoded like any other character. Malformed
// UTF-8 never stops the conversion; it only leaves U+FFFD in the result.
std::u16string Decode(const char* text, size_t length, uint32_t codePage) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t pos = 0;
    while (pos < length) {
        if (!IsUtf8CodePage(codePage)) {
            out.push_back(static_cast<char16_t>(bytes[pos++]));
            continue;
        }
        const char32_t ch = DecodeUtf8(bytes, length, pos);
        // Characters above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D from the upper ten bits and 0xDE00 from the lower ten.
        if (ch >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(ch));
        }
    }
    return out;
}

// The encoded bytes of one character that starts at text[pos]; advances pos.
std::string EncodeOne(const char16_t* text, size_t& pos, uint32_t codePage) {
    // The text must end in a zero unit: after a high surrogate the next unit is looked at without
    // a length check, and the terminator fails the test for a low one.
    char32_t ch = text[pos++];
    if (ch >= 0xD800 && ch <= 0xDBFF && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
        ch = 0x10000 + ((ch - 0xD800) << 10) + (text[pos++] - 0xDC00);
    } else if (ch >= 0xD800 && ch <= 0xDFFF) {
        // A surrogate without its partner has no character of its own and becomes a question mark
        // on every code page.
        ch = '?';
    }
    std::string out;
    // A single-byte page can hold only values up to 0xFF. A surrogate pair has already been joined
    // here, so it gives one question mark, not two.
    if (!IsUtf8CodePage(codePage)) {
        out.push_back(ch <= 0xFF ? static_cast<char>(ch) : '?');
    } else if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    return out;
}

// The result points into the given path and lives only as long as it does. Both kinds of slash
// count as separators; a path that ends in one gives an empty name.
const char* BaseName(const char* path) {
    if (path == nullptr) {
        return "";
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

void AppendV(std::string& out, const char* format, va_list args) {
    if (format == nullptr) {
        return;
    }
    // Formatting runs twice, first to measure and then to write. The first pass uses up its
    // argument list, so it works on a copy and leaves args for the second.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result or a formatting error adds nothing, and the text already in out stays as it
    // was.
    if (needed <= 0) {
        return;
    }
    // One byte more than the measured length, because vsnprintf also writes a NUL; the append
    // below leaves that NUL out.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.append(buffer.data(), static_cast<size_t>(needed));
}

// The last step of all the log functions. The sink must not be null; callers check that before
// they build the line.
uint32_t SendLine(IQVLogSink* sink, uint32_t flags, uint32_t level, std::string line) {
    // Cut before the line end is added, so even an overlong line still closes with CR LF.
    if (line.size() > kMaxLogLine) {
        line.resize(kMaxLogLine);
    }
    line += "\r\n";
    // The level name is already in the line, or the caller asked for none, so the flag tells the
    // sink not to add one. The level itself is still passed as a number.
    return sink->WriteLog(flags | kLogNoLevelName, level, line.c_str());
}

std::string FileLinePrefix(const char* file, int line) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), ", line: %d. ", line);
    return std::string("file: ") + BaseName(file) + buffer;
}

// Lets a caller store the code and return false in one statement. Result codes with the top bit
// set are cast to int on the way in and come back unchanged through the cast here.
bool Fail(int error) {
    SetThreadLastError(static_cast<uint32_t>(error));
    return false;
}

// Reads exactly the given number of digits, the highest first; up to 16 fit in the value. After a
// failure value holds the digits read so far, so callers must not use it.
bool ReadHex(const char* text, int digits, uint64_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = base::HexDigitValue(text[i]);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}

// Adds to whatever out already holds. On a bad piece it stops with false and the last error set,
// while the GUIDs parsed before that piece stay in out.
bool ParseGuidPieces(const char* text, GuidArray& out) {
    std::string list = text != nullptr ? text : "";
    const char* const trimSet = " \t;,";
    // Blanks, semicolons and commas are dropped at both ends of the list, but only semicolons
    // separate pieces inside it.
    const size_t first = list.find_first_not_of(trimSet);
    list = first == std::string::npos ? std::string()
                                      : list.substr(first, list.find_last_not_of(trimSet) - first + 1);
    // The added semicolon closes the last piece, so the loop needs no special case for it. A null
    // or empty list becomes one empty piece, which TextToGuid refuses, so it counts as a failure
    // and not as an empty list. Two semicolons in a row fail in the same way.
    list += ';';
    size_t start = 0;
    for (size_t end = list.find(';'); end != std::string::npos;
         start = end + 1, end = list.find(';', start)) {
        const std::string piece = list.substr(start, end - start);
        if (piece.size() >= 63) {
            SetThreadLastError(kQVResultGuidTextTooLong);
            return false;
        }
        GUID id;
        if (!TextToGuid(piece.c_str(), &id)) {
            return false;
        }
        out.Add(id);
    }
    return true;
}

// One row of the table below. Each text carries its own CR LF, and ErrnoText adds the same ending
// to match.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// The system texts of the few codes the foundation reports.
const ErrorText kSystemTexts[] = {
    {kQVResultOk, "The operation completed successfully.\r\n"},
    {kSystemErrorFileNotFound, "The system cannot find the file specified.\r\n"},
    {kSystemErrorPathNotFound, "The system cannot find the path specified.\r\n"},
    {kSystemErrorAccessDenied, "Access is denied.\r\n"},
    {kSystemErrorNotEnoughMemory, "Not enough memory resources are available to process this command.\r\n"},
    {kSystemErrorOutOfMemory, "Not enough memory resources are available to complete this operation.\r\n"},
    {kSystemErrorInvalidParameter, "The parameter is incorrect.\r\n"},
    {kSystemErrorWriteFault, "The system cannot write to the specified device.\r\n"},
    {kSystemErrorEndOfFile, "Reached the end of the file.\r\n"},
    {kSystemErrorEnvironmentNotFound,
     "The system could not find the environment option that was entered.\r\n"},
    {kSystemErrorNoUnicodeTranslation,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {kQVResultNotImplemented, "Not implemented\r\n"},
    {kQVResultNoInterface, "No such interface supported\r\n"},
    {kQVResultUnspecified, "Unspecified error\r\n"},
};

const char* FindSystemText(uint32_t code) {
    // A result made from a system error code has the same text as the code
    // itself.
    const uint32_t plain = (code & 0xFFFF0000u) == kQVResultSystemFacility ? (code & 0xFFFFu) : code;
    // A null result means the code is not in the table, and GetSystemErrorText then goes on to
    // ErrnoText. As an example, 0x80070005 is reduced to 5 and finds the text for access denied.
    for (const ErrorText& entry : kSystemTexts) {
        if (entry.code == plain) {
            return entry.text;
        }
    }
    return nullptr;
}

// The system's text of an error number (plain or under the system facility) with the line end
// the other system texts carry; empty for a number the system has no text for.
std::string ErrnoText(uint32_t code) {
    const uint32_t plain = (code & 0xFFFF0000u) == kQVResultSystemFacility ? (code & 0xFFFFu) : code;
    if (plain == 0 || plain > 4095) {
        return std::string();
    }
    char buffer[256] = {};
    // This form of strerror_r returns the text, which need not lie in the buffer, so the returned
    // pointer is the one to read.
    const char* text = strerror_r(static_cast<int>(plain), buffer, sizeof(buffer));
    // The system answers unknown numbers with a text of its own that names no error.
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) {
        return std::string();
    }
    return std::string(text) + ".\r\n";
}

}  // namespace

uint32_t GetThreadLastError() {
    return t_lastError;
}

void SetThreadLastError(uint32_t code) {
    t_lastError = code;
}

// outChars counts UTF-16 units and includes the terminator. Text that does not fit is cut; the
// return value is always out, so it does not show the cut. Null text gives an empty string.
char16_t* AnsiToWide(char16_t* out, const char* text, int outChars, uint32_t codePage) {
    if (out == nullptr || outChars <= 0) {
        return out;
    }
    out[0] = 0;
    if (text == nullptr) {
        return out;
    }
    const std::u16string wide = Decode(text, std::strlen(text), codePage);
    size_t count =
        wide.size() < static_cast<size_t>(outChars) ? wide.size() : static_cast<size_t>(outChars) - 1;
    // Never end on the first half of a surrogate pair.
    if (count < wide.size() && count > 0 && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF) {
        // Runs only when the text was cut. With room for 3 units and a pair starting at the
        // second, count goes from 2 to 1 and the whole character is left out.
        --count;
    }
    std::memcpy(out, wide.data(), count * sizeof(char16_t));
    out[count] = 0;
    return out;
}

char* WideToAnsi(char* out, const char16_t* text, int outBytes, uint32_t codePage) {
    if (out == nullptr || outBytes <= 0) {
        return out;
    }
    out[0] = '\0';
    if (text == nullptr) {
        return out;
    }
    size_t used = 0;
    size_t pos = 0;
    while (text[pos] != 0) {
        const std::string bytes = EncodeOne(text, pos, codePage);
        // Only whole characters are copied, so a cut never splits a UTF-8 sequence. With outBytes
        // 4, the letter a followed by U+20AC needs 1 + 3 + 1 = 5 bytes, and the output is just the
        // letter a.
        if (used + bytes.size() + 1 > static_cast<size_t>(outBytes)) {
            break;
        }
        std::memcpy(out + used, bytes.data(), bytes.size());
        used += bytes.size();
    }
    out[used] = '\0';
    return out;
}

std::u16string AnsiToSysString(const char* text, int length) {
    if (text == nullptr) {
        return std::u16string();
    }
    // A negative length means the text runs to its NUL. Otherwise the length is an upper bound,
    // and an earlier NUL still ends the text.
    const size_t count = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    return Decode(text, count, 0);
}

std::u16string CopySysString(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Names are padded to ten characters so that the text after them starts in the same column on
// every line.
const char* GetLogLevelName(uint32_t level) {
    static const char* const kNames[] = {"DEBUG     ", "INFO      ", "NOTICE    ", "WARNING   ",
                                         "ERROR     "};
    return level < 5 ? kNames[level] : "UNKNOWN   ";
}

uint32_t InstallLogSink(IQVLogSink* sink) {
    if (sink != nullptr) {
        // The new sink gets its reference before the old one is released. Installing the same sink
        // again therefore cannot drop its count to zero in between.
        sink->AddRef();
    }
    // The exchange hands the old pointer to exactly one caller, so each installed sink is released
    // once.
    if (IQVLogSink* old = g_logSink.exchange(sink)) {
        old->Release();
    }
    return kQVResultOk;
}

uint32_t RemoveLogSink() {
    return InstallLogSink(nullptr);
}

uint32_t LogText(uint32_t flags, uint32_t level, const char* format, ...) {
    IQVLogSink* sink = g_logSink.load();
    if (sink == nullptr) {
        return kQVResultNoLogSink;
    }
    std::string line = (flags & kLogNoLevelName) != 0 ? "" : GetLogLevelName(level);
    va_list args;
    va_start(args, format);
    AppendV(line, format, args);
    va_end(args);
    return SendLine(sink, flags, level, std::move(line));
}

uint32_t LogTextAt(uint32_t flags, const char* file, int line, uint32_t level, const char* format, ...) {
    IQVLogSink* sink = g_logSink.load();
    if (sink == nullptr) {
        return kQVResultNoLogSink;
    }
    std::string text = (flags & kLogNoLevelName) != 0 ? "" : GetLogLevelName(level);
    // The place goes after the level name and before the caller's text, as in "ERROR     file:
    // a.cpp, line: 12. text".
    text += FileLinePrefix(file, line);
    va_list args;
    va_start(args, format);
    AppendV(text, format, args);
    va_end(args);
    return SendLine(sink, flags, level, std::move(text));
}

uint32_t LogInfo(const char* format, ...) {
    IQVLogSink* sink = g_logSink.load();
    if (sink == nullptr) {
        return kQVResultNoLogSink;
    }
    // Level 1 is INFO in GetLogLevelName; the same number goes to the sink below.
    std::string text = GetLogLevelName(1);
    va_list args;
    va_start(args, format);
    AppendV(text, format, args);
    va_end(args);
    return SendLine(sink, 0x2001, 1, std::move(text));
}

uint32_t LogErrorInfoAt(const char* file, int line, const char* format, ...) {
    IQVLogSink* sink = g_logSink.load();
    if (sink == nullptr) {
        return kQVResultNoLogSink;
    }
    C_CLString report;
    // The error report is placed ahead of the caller's own text. Without a file name the place is
    // left out, and the line starts with the level name and the report.
    FormatErrorInfoText(report);
    std::string text = GetLogLevelName(4);
    if (file != nullptr) {
        text += FileLinePrefix(file, line);
    }
    text += report;
    va_list args;
    va_start(args, format);
    AppendV(text, format, args);
    va_end(args);
    return SendLine(sink, 0x2001, 4, std::move(text));
}

uint32_t FormatTime64(int64_t time, char* buffer, uint32_t size, uint32_t mask) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // Set early so that a time that cannot be converted, or an unknown mask, leaves an empty
    // string along with the result 0.
    buffer[0] = '\0';
    const auto seconds = static_cast<time_t>(time);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) {
        return 0;
    }
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    int written = 0;
    // The mask adds up the bits CompareSystemTimes uses: 1 year, 2 month, 4 day, 16 hour, 32
    // minute, 64 second. So 55 is 7 + 48, date with hour and minute, and 119 is 7 + 112. Only
    // these five sums are accepted. Month and day are not padded, so the texts do not sort by
    // date.
    switch (mask) {
        case 7:
            written = std::snprintf(buffer, size, "%04d-%d-%d", year, month, local.tm_mday);
            break;
        case 48:
            written = std::snprintf(buffer, size, "%02d:%02d", local.tm_hour, local.tm_min);
            break;
        case 55:
            written = std::snprintf(buffer, size, "%04d-%d-%d %02d:%02d", year, month, local.tm_mday,
                                    local.tm_hour, local.tm_min);
            break;
        case 112:
            written =
                std::snprintf(buffer, size, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
            break;
        case 119:
            written = std::snprintf(buffer, size, "%04d-%d-%d %02d:%02d:%02d", year, month, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
            break;
        default:
            return 0;
    }
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted, not the length it wrote. For "2024-3-5 07:09" with
    // size 6 it returns 14, but 5 characters are in the buffer, so 5 is returned.
    return static_cast<uint32_t>(written) < size ? static_cast<uint32_t>(written) : size - 1;
}

int CompareSystemTimes(const platform::SystemTime& a, const platform::SystemTime& b, uint32_t mask) {
    // The order matters: fields run from the largest unit to the smallest, and the first selected
    // field that differs decides. With mask 7, two times on the same day compare equal whatever
    // their hours.
    const struct {
        uint32_t bit;
        uint16_t platform::SystemTime::*field;
    } kFields[] = {
        {1, &platform::SystemTime::wYear},
        {2, &platform::SystemTime::wMonth},
        {4, &platform::SystemTime::wDay},
        {16, &platform::SystemTime::wHour},
        {32, &platform::SystemTime::wMinute},
        {64, &platform::SystemTime::wSecond},
        {128, &platform::SystemTime::wMilliseconds},
    };
    for (const auto& f : kFields) {
        if ((mask & f.bit) != 0 && a.*f.field != b.*f.field) {
            return a.*f.field < b.*f.field ? -1 : 1;
        }
    }
    return 0;
}

bool CreateGuid(GUID* out) {
    if (out == nullptr) {
        return Fail(static_cast<int>(kQVResultInvalidArg));
    }
    uint8_t bytes[16] = {};
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        *out = GUID{};
        return Fail(errno != 0 ? errno : EIO);
    }
    // Six bits are overwritten to mark the GUID as random; the other 122 stay as drawn.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    // The bytes are read in big-endian order, so the version lands in the top digit of Data3 and
    // shows as the 4 that opens the third group of the text.
    out->Data1 = base::LoadBe32(bytes);
    out->Data2 = base::LoadBe16(bytes + 4);
    out->Data3 = base::LoadBe16(bytes + 6);
    std::memcpy(out->Data4, bytes + 8, 8);
    return true;
}

int GuidToText(const GUID* id, char* buffer, int size) {
    const uint32_t capacity = size > 0 ? static_cast<uint32_t>(size) : 0;
    if (id == nullptr) {
        if (buffer != nullptr && capacity != 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    // The text has 38 characters: 32 digits, four hyphens and two braces. With the NUL that makes
    // 39, so it fits.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  id->Data1, id->Data2, id->Data3, id->Data4[0], id->Data4[1], id->Data4[2], id->Data4[3],
                  id->Data4[4], id->Data4[5], id->Data4[6], id->Data4[7]);
    return static_cast<int>(CopyTextBounded(buffer, capacity, text, 0xFFFFFFFFu));
}

C_CLString GuidToString(const GUID& id) {
    char text[64];
    GuidToText(&id, text, sizeof(text));
    return C_CLString(text);
}

bool TextToGuid(const char* text, GUID* out) {
    if (out == nullptr) {
        return Fail(static_cast<int>(kQVResultInvalidArg));
    }
    *out = GUID{};
    // out is already cleared here and is filled only once all the digits have been read, so a
    // failure leaves it all zero. Blanks and tabs around the text are allowed, while the braces
    // are required.
    std::string value = text != nullptr ? text : "";
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string()
                                       : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (value.size() != 38 || value[0] != '{' || value[37] != '}' || value[9] != '-' || value[14] != '-' ||
        value[19] != '-' || value[24] != '-') {
        return Fail(static_cast<int>(kQVResultInvalidArg));
    }
    const char* p = value.c_str();
    uint64_t d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    if (!ReadHex(p + 1, 8, d1) || !ReadHex(p + 10, 4, d2) || !ReadHex(p + 15, 4, d3) ||
        !ReadHex(p + 20, 4, d4) || !ReadHex(p + 25, 12, d5)) {
        return Fail(static_cast<int>(kQVResultInvalidArg));
    }
    out->Data1 = static_cast<uint32_t>(d1);
    out->Data2 = static_cast<uint16_t>(d2);
    out->Data3 = static_cast<uint16_t>(d3);
    // The fourth group and the six bytes of the fifth go into Data4 in the order they are written.
    // For a last group 0123456789AB, i = 0 shifts by 40 and stores 0x01, and i = 5 stores 0xAB.
    base::StoreBe16(out->Data4, static_cast<uint16_t>(d4));
    for (int i = 0; i < 6; ++i) {
        out->Data4[2 + i] = static_cast<uint8_t>(d5 >> (8 * (5 - i)));
    }
    return true;
}

bool ParseGuidList(const char* text, GuidArray& out) {
    return ParseGuidPieces(text, out);
}

// Returns -1 if any piece is bad, and then the buffer is untouched. Without a buffer it returns
// the number of GUIDs, so a caller can ask for the size first; otherwise it returns how many were
// copied, which may be fewer than the list holds.
int ParseGuidListInto(const char* text, GUID* buffer, int count) {
    GuidArray ids;
    if (!ParseGuidPieces(text, ids)) {
        return -1;
    }
    if (buffer == nullptr || count <= 0) {
        return ids.GetSize();
    }
    const int copied = ids.GetSize() < count ? ids.GetSize() : count;
    std::memcpy(buffer, ids.GetData(), static_cast<size_t>(copied) * sizeof(GUID));
    return copied;
}

uint32_t ToBinaryText(uint32_t value, int bits, char* out) {
    // Only the upper limit needs a check here; ToBinaryText64 refuses a negative count and a null
    // buffer.
    if (bits > 32) {
        return kQVResultInvalidArg;
    }
    return ToBinaryText64(value, bits, out);
}

uint32_t ToBinaryText64(uint64_t value, int bits, char* out) {
    if (out == nullptr || bits < 0 || bits > 64) {
        return kQVResultInvalidArg;
    }
    // Writes the highest of the chosen bits first, so value 5 with 4 bits gives "0101". The buffer
    // must hold bits + 1 characters, and higher bits of the value are dropped without an error.
    for (int i = 0; i < bits; ++i) {
        out[i] = ((value >> (bits - 1 - i)) & 1) != 0 ? '1' : '0';
    }
    out[bits] = '\0';
    return kQVResultOk;
}

uint32_t FromBinaryText(const char* text, uint32_t* length) {
    const size_t count = text != nullptr ? std::strlen(text) : 0;
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t bit = count - 1 - i;
        // Any character other than '0' counts as a set bit. Only the last 32 characters can affect
        // the value, and the limit also keeps the shift within 32 bits; length still receives the
        // full count.
        if (text[i] != '0' && bit < 32) {
            value |= 1u << bit;
        }
    }
    if (length != nullptr) {
        *length = static_cast<uint32_t>(count);
    }
    return value;
}

uint32_t ExtractBits(uint32_t value, uint32_t width, uint32_t low, uint32_t high) {
    // A refused range returns 0, which is also a valid result, so only the last error tells them
    // apart.
    if (width > 32 || low > high || high > width) {
        SetThreadLastError(kQVResultInvalidArg);
        return 0;
    }
    return static_cast<uint32_t>(ExtractBits64(value, width, low, high));
}

uint64_t ExtractBits64(uint64_t value, uint32_t width, uint32_t low, uint32_t high) {
    if (width > 64 || low > high || high > width) {
        SetThreadLastError(kQVResultInvalidArg);
        return 0;
    }
    // Computed so that no shift reaches the width of the type.
    const uint64_t masked = width >= 64 ? value : value & ((uint64_t{1} << width) - 1);
    // Both ends of the range are included. For value 0xABCD with width 16, low 4 and high 11, the
    // shift gives 0xABC, count is 8 and the result is 0xBC.
    const uint64_t shifted = low >= 64 ? 0 : masked >> low;
    const uint32_t count = high - low + 1;
    return count >= 64 ? shifted : shifted & ((uint64_t{1} << count) - 1);
}

bool GetFilePosition64(int fd, int64_t* out) {
    if (out == nullptr) {
        return Fail(EINVAL);
    }
    // A move by 0 from the current place reports the position without changing it. It fails on
    // descriptors that cannot seek, such as pipes.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) {
        return Fail(errno);
    }
    *out = position;
    return true;
}

bool SetFilePosition64(int fd, int64_t offset, uint32_t method) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // method is an index into the table above: 0 from the start, 1 from the current position, 2
    // from the end. The check must come before the lookup.
    if (method > 2) {
        return Fail(EINVAL);
    }
    return lseek(fd, static_cast<off_t>(offset), kWhence[method]) >= 0 ? true : Fail(errno);
}

bool GetFileSize64(int fd, int64_t* out) {
    struct stat info {};
    if (out == nullptr) {
        return Fail(EINVAL);
    }
    if (fstat(fd, &info) != 0) {
        return Fail(errno);
    }
    *out = info.st_size;
    return true;
}

bool GetFileSizeByPath(const char* path, int64_t* out) {
    struct stat info {};
    if (out == nullptr || path == nullptr) {
        return Fail(EINVAL);
    }
    std::string native = path;
    // Paths may arrive with backslashes, which are ordinary name characters to the system, so they
    // are turned into slashes in a copy.
    std::replace(native.begin(), native.end(), '\\', '/');
    if (stat(native.c_str(), &info) != 0) {
        return Fail(errno);
    }
    *out = info.st_size;
    return true;
}

// The buffer doubles until the result is not cut, so a long value costs a few reads of the file
// (each try reads it whole), not one read per 256 bytes of the value.
void GetIniString(C_CLString& out, const char* section, const char* key, const char* defaultValue,
                  const char* file) {
    std::vector<char> buffer(256);
    for (;;) {
        const uint32_t size = static_cast<uint32_t>(buffer.size());
        const uint32_t got = platform::GetPrivateProfileString(
            section, key, defaultValue != nullptr ? defaultValue : "", buffer.data(), size, file);
        // A result within two of the buffer size is taken as cut: at 256 bytes, 254 or more leads
        // to another try with 512. The second test ends the doubling before the size would
        // overflow 32 bits.
        if (got < size - 2 || size >= 0x80000000u) {
            out.assign(buffer.data(), got);
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool GetEnvironmentText(const char* name, C_CLString& out) {
    out.clear();
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    // A variable that is set but empty counts as a success with empty text; only an unset one, or
    // a null name, is a failure.
    if (value == nullptr) {
        return Fail(kSystemErrorEnvironmentNotFound);
    }
    out = value;
    return true;
}

bool SetEnvironmentText(const char* name, const char* value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        return Fail(EINVAL);
    }
    // A null value removes the variable, whereas an empty string keeps it with empty text. The 1
    // makes setenv replace an existing value.
    const int result = value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    return result == 0 ? true : Fail(errno);
}

void PumpMessages(void* window) {
    platform::ProcessPendingEventsFor(window);
}

void* GetWindowModule(const void* window) {
    if (window == nullptr) {
        return nullptr;
    }
    // The object's first word points into its class's table of virtual operations, which lives in
    // the module that defines the class.
    const void* table = *static_cast<const void* const*>(window);
    // Asks the loader which module's memory holds that table. The object must therefore be live
    // and have virtual functions.
    Dl_info info{};
    if (dladdr(table, &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    // RTLD_NOLOAD gives a handle only for a module that is already loaded, so the lookup never
    // brings one in. A handle obtained this way counts as a use, which the dlclose below gives
    // back.
    void* module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) {
        // The main program is known to the loader without its name.
        char* resolved = realpath(info.dli_fname, nullptr);
        const bool isProgram = resolved != nullptr && platform::ProgramPath() == resolved;
        std::free(resolved);
        module = isProgram ? dlopen(nullptr, RTLD_LAZY) : nullptr;
    }
    if (module != nullptr) {
        // The module stays loaded by whoever loaded it, so the handle stays valid without ours.
        dlclose(module);
    }
    return module;
}

bool IsSameObject(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    // By the COM identity rule an object returns the same IUnknown pointer each time it is asked,
    // while its other interfaces may have different addresses. So the two answers are compared,
    // not a and b themselves.
    void* left = nullptr;
    void* right = nullptr;
    const bool haveLeft = a->QueryInterface(IID_IUnknown, &left) == kQVResultOk && left != nullptr;
    const bool haveRight = b->QueryInterface(IID_IUnknown, &right) == kQVResultOk && right != nullptr;
    // The references are given back before the comparison, which looks only at the pointer values.
    // The caller's own references keep both objects alive meanwhile.
    if (haveLeft) {
        static_cast<IUnknown*>(left)->Release();
    }
    if (haveRight) {
        static_cast<IUnknown*>(right)->Release();
    }
    return haveLeft && haveRight && left == right;
}

uint32_t GetSystemErrorText(uint32_t code, char* buffer, uint32_t size) {
    const char* text = FindSystemText(code);
    // Declared outside the block because text may point into it until the copy at the end.
    std::string own;
    if (text == nullptr) {
        own = ErrnoText(code);
        text = own.empty() ? nullptr : own.c_str();
    }
    // A code without a text clears the buffer and returns 0, so the caller never reads old
    // content.
    if (text == nullptr) {
        if (buffer != nullptr && size != 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return buffer != nullptr ? CopyTextBounded(buffer, size, text, 0xFFFFFFFFu) : 0;
}

}  // namespace foundation
