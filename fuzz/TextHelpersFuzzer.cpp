// The number, tag, field and token helpers of the common library and the run-time layer, and the
// identifier and bit-text helpers: any text in, bounded results out. Numbers written read back as
// themselves, a tag path built around a content finds that content, and fields and tokens never
// hold their separators.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common/TextHelpers.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimeText.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace foundation;

// One input supplies a text, a second text, a size byte and a 64-bit value, which are shared by
// six groups of checks; Identifiers alone reads further input for itself. Calls whose result is
// dropped only have to return on any text, while the checked ones compare a round trip or a bound.
// To catch writes past the end, many buffers are one element longer than the size the helper is
// told, and that last element must keep its 0x7F fill.
void Numbers(const std::string& text, uint64_t value) {
    StringToUInt(text.c_str());
    StringToInt(text.c_str());
    HexStringToUInt(text.c_str());
    rt::ParseInt32Text(text.c_str());
    rt::ParseInt64Text(text.c_str());
    IsDecimalString(text.c_str());

    const uint32_t v32 = static_cast<uint32_t>(value);
    char buffer[rt::kInt64TextSize];
    std::snprintf(buffer, sizeof buffer, "%" PRIu32, v32);
    FW_FUZZ_CHECK(StringToUInt(buffer) == v32 && rt::ParseInt32Text(buffer) == v32,
                  std::string("decimal ") + buffer);
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX32, v32);
    FW_FUZZ_CHECK(
        StringToUInt(buffer) == v32 && HexStringToUInt(buffer) == v32 && rt::ParseInt32Text(buffer) == v32,
        std::string("hexadecimal ") + buffer);
    // The same 32 bits read as signed: 0xFFFFFFFF becomes -1 and must survive as the text "-1".
    const int32_t s32 = static_cast<int32_t>(v32);
    std::snprintf(buffer, sizeof buffer, "%" PRId32, s32);
    FW_FUZZ_CHECK(StringToInt(buffer) == s32, std::string("signed ") + buffer);

    const int64_t s64 = static_cast<int64_t>(value);
    std::snprintf(buffer, sizeof buffer, "%" PRId64, s64);
    FW_FUZZ_CHECK(rt::ParseInt64Text(buffer) == s64, std::string("64-bit ") + buffer);
    // Given the unsigned value, the text holds the plain bit pattern, so a value with its top bit
    // set has to read back as the negative s64.
    rt::Int64ToText(value, buffer, sizeof buffer, 0, 16);
    FW_FUZZ_CHECK(rt::ParseInt64Text(buffer) == s64, std::string("64-bit hexadecimal ") + buffer);
    // Any radix and width stay inside the buffer; the full width fits in kInt64TextSize.
    const int radix = static_cast<int>(value >> 58);
    // Radix spans 0 to 63, width -8 to 247 and size 1 to the whole buffer, so values that make no
    // sense as a radix or width are tried too.
    const int width = static_cast<int>((value >> 50) & 0xFF) - 8;
    const size_t size = 1 + (value >> 40) % sizeof buffer;
    // The non-zero fill keeps a missing terminator from being hidden by a zero left over from the
    // previous text.
    std::memset(buffer, 0x7F, sizeof buffer);
    rt::Int64ToText(value, buffer, size, width, radix);
    FW_FUZZ_CHECK(std::strlen(buffer) < size, "Int64ToText overran its buffer");

    char bits[65];
    const int count = static_cast<int>(value % 33);
    FW_FUZZ_CHECK(ToBinaryText(v32, count, bits) == 0, "ToBinaryText refused a width");
    uint32_t length = 0;
    // Shifting a 32-bit value by 32 is undefined, so the full width has its own case. For a count
    // of 5 the mask is 0x1F, so 0xFF must come back as 0x1F with length 5.
    const uint32_t mask = count == 32 ? 0xFFFFFFFFu : (1u << count) - 1;
    FW_FUZZ_CHECK(FromBinaryText(bits, &length) == (v32 & mask) && length == static_cast<uint32_t>(count),
                  std::string("binary text ") + bits);
    FromBinaryText(text.c_str(), &length);
    // Limits of 40 here and 70 below go beyond the 32 and 64 bits available, so ranges outside the
    // value are tried as well.
    ExtractBits(v32, static_cast<uint32_t>(value >> 32) % 40, static_cast<uint32_t>(value >> 40) % 40,
                static_cast<uint32_t>(value >> 48) % 40);
    ExtractBits64(value, static_cast<uint32_t>(value >> 32) % 70, static_cast<uint32_t>(value >> 40) % 70,
                  static_cast<uint32_t>(value >> 48) % 70);
}

void Identifiers(const std::string& text, fwfuzz::Input& in) {
    GUID id{};
    TextToGuid(text.c_str(), &id);
    GuidArray list;
    const bool parsed = ParseGuidList(text.c_str(), list);
    // With no array and no room the call serves as a pure count, which must match the parsed list,
    // or be -1 when the list is refused.
    const int counted = ParseGuidListInto(text.c_str(), nullptr, 0);
    FW_FUZZ_CHECK(parsed ? counted == list.GetSize() : counted == -1, "the two list readers disagree");
    GUID few[2];
    const int copied = ParseGuidListInto(text.c_str(), few, 2);
    FW_FUZZ_CHECK(copied <= 2, "ParseGuidListInto copied more than it was given room for");

    GUID made{};
    made.Data1 = in.U32();
    made.Data2 = in.U16();
    made.Data3 = in.U16();
    for (uint8_t& b : made.Data4) {
        b = in.Byte();
    }
    char buffer[64];
    GuidToText(&made, buffer, sizeof buffer);
    GUID back{};
    FW_FUZZ_CHECK(TextToGuid(buffer, &back) && std::memcmp(&back, &made, sizeof made) == 0,
                  std::string("identifier ") + buffer);
    // Leading blanks, a blank before a separator and a closing ';' must not add a third entry.
    const std::string listText = std::string(" ") + buffer + ";" + buffer + " ;";
    GuidArray two;
    FW_FUZZ_CHECK(ParseGuidList(listText.c_str(), two) && two.GetSize() == 2, "a list of two " + listText);
}

void Tags(const std::string& text, const std::string& path, const std::string& content, size_t size) {
    // The extra byte is the guard, and it exists even when size is 0.
    std::vector<char> out(size + 1, 0x7F);
    size_t room = size;
    if (ExtractTagText(text.c_str(), path.c_str(), out.data(), &room) == 1) {
        FW_FUZZ_CHECK(out[size] == 0x7F, "ExtractTagText wrote past its count");
    }
    // A content without '<' inside "<a><b>...</b></a>" is found whole.
    if (content.find('<') != std::string::npos) {
        return;
    }
    // A '<' in the content could form a tag of its own, such as "</b>", and end the content early;
    // that is why such texts have returned already.
    const std::string built = "<a><b>" + content + "</b></a>";
    std::vector<char> whole(content.size() + 2, 0x7F);
    // The count is passed by pointer and may have been changed by the first call, so it is set
    // again. It covers the content, its terminator and one spare byte.
    room = whole.size();
    FW_FUZZ_CHECK(ExtractTagText(built.c_str(), "a\\b", whole.data(), &room) == 1 &&
                      std::string(whole.data()) == content,
                  "the content of a built tag path: " + fwfuzz::Printable(built));
}

void Fields(const std::string& text, const std::string& separators) {
    const char* sep = separators.c_str();
    // Tokens hold no delimiter and are never empty.
    std::string copy = text;
    // Tokenizing works on a writable copy, so text stays intact for the later checks. The first
    // call gets the string; later ones pass null and go on from context.
    char* context = nullptr;
    for (char* token = TokenizeString(copy.data(), sep, &context); token != nullptr;
         token = TokenizeString(nullptr, sep, &context)) {
        FW_FUZZ_CHECK(*token != '\0' && std::strpbrk(token, sep) == nullptr, "a token holds a delimiter");
    }
    C_CLElementArray<C_CLString> pieces;
    SplitAndTrim(text.c_str(), pieces);
    for (int i = 0; i < pieces.GetCount(); ++i) {
        const C_CLString piece = pieces.GetAt(i);
        FW_FUZZ_CHECK(piece.find(',') == std::string::npos, "a piece holds a comma");
    }
    // Each field found is found again by its word, at its index or before (an earlier equal field).
    const char* cursor = text.c_str();
    unsigned length = 0;
    int index = 0;
    while (const char* field = rt::NextFieldAny(&cursor, sep, &length)) {
        FW_FUZZ_CHECK(length > 0, "an empty field");
        const std::string word(field, length);
        FW_FUZZ_CHECK(word.find_first_of(sep) == std::string::npos, "a field holds a separator");
        if (*sep != '\0') {
            // In "a;b;a" split at ';' the third field has index 2 but is found at 0, hence "at
            // most index" and not equality.
            const int found = rt::FindWordIndexAny(text.c_str(), word.c_str(), sep, true);
            FW_FUZZ_CHECK(found >= 0 && found <= index,
                          "a field is not found by its word: " + fwfuzz::Printable(word));
        }
        ++index;
        // Each field takes at least one character, so a cursor that stopped advancing fails here
        // instead of looping forever.
        FW_FUZZ_CHECK(index <= static_cast<int>(text.size()), "more fields than characters");
    }
    std::string tokens = text;
    char* at = tokens.data();
    for (int i = 0; rt::TakeTokenAny(&at, sep) != nullptr; ++i) {
        // One token more than there are characters is allowed, because empty tokens may count:
        // ",," cut at each comma gives three, with i reaching 2.
        FW_FUZZ_CHECK(i <= static_cast<int>(text.size()), "more tokens than characters");
    }
    rt::FindWordIndex(text.c_str(), separators.c_str(), separators.empty() ? ',' : separators[0], false);
    FindString(text.c_str(), separators.c_str());
    FindByte(text.data(), text.size(), sep);
    rt::EndsWith(text.c_str(), sep);
    rt::StartsWith(text.c_str(), sep);
    for (char c : separators) {
        rt::FindMatchingBracket(c);
        rt::HexDigitValue(c);
        rt::EscapeLetterValue(c);
    }
}

// Texts to 16-bit characters and back: any bytes as Latin-1 (code page 1252 here) and valid UTF-8
// come back as they were; cut buffers stay terminated inside their size.
void Conversions(const std::string& text, size_t size) {
    std::vector<char16_t> wide(text.size() + 1);
    // Each 16-bit unit takes at most three bytes in UTF-8, and decoding gives no more units than
    // there were bytes. Two undecodable bytes can thus grow to six, plus the terminator.
    std::vector<char> back(text.size() * 3 + 1);
    AnsiToWide(wide.data(), text.c_str(), static_cast<int>(wide.size()), 1252);
    WideToAnsi(back.data(), wide.data(), static_cast<int>(back.size()), 1252);
    FW_FUZZ_CHECK(std::string(back.data()) == text,
                  "Latin-1 text does not come back: " + fwfuzz::Printable(text));

    std::vector<char16_t> utf16(text.size() + 1);
    AnsiToWide(utf16.data(), text.c_str(), static_cast<int>(utf16.size()), 65001);
    WideToAnsi(back.data(), utf16.data(), static_cast<int>(back.size()), 65001);
    const std::u16string decoded(utf16.data());
    // U+FFFD replaces bytes that could not be decoded. The original bytes are lost then, so only
    // text without it can be compared.
    if (decoded.find(u'\uFFFD') == std::u16string::npos) {
        FW_FUZZ_CHECK(std::string(back.data()) == text,
                      "UTF-8 text does not come back: " + fwfuzz::Printable(text));
    }
    // Gives 1 to 16 characters, so longer texts are cut; the element after them is the guard.
    const int outChars = static_cast<int>(1 + size % 16);
    std::vector<char16_t> small(static_cast<size_t>(outChars) + 1, u'\x7F7F');
    AnsiToWide(small.data(), text.c_str(), outChars, 0);
    FW_FUZZ_CHECK(small[static_cast<size_t>(outChars)] == u'\x7F7F', "AnsiToWide wrote past its size");
    std::vector<char> narrow(static_cast<size_t>(outChars) + 1, 0x7F);
    WideToAnsi(narrow.data(), utf16.data(), outChars, 0);
    FW_FUZZ_CHECK(narrow[static_cast<size_t>(outChars)] == 0x7F, "WideToAnsi wrote past its size");
    AnsiToSysString(text.c_str(), static_cast<int>(size) - 1);
}

void Copies(const std::string& text, size_t size) {
    std::vector<char> buffer(size + 1, 0x7F);
    CopyStringN(buffer.data(), text.c_str(), size);
    FW_FUZZ_CHECK(buffer[size] == 0x7F, "CopyStringN wrote past its count");
    std::vector<char> formatted(size + 1, 0x7F);
    const int n = FormatToBuffer(formatted.data(), size, "%s|%d", text.c_str(), static_cast<int>(size));
    FW_FUZZ_CHECK(formatted[size] == 0x7F, "FormatToBuffer wrote past its size");
    // A count that is not negative must be the length really stored. With size 4 and text "abc"
    // the full "abc|4" does not fit, so returning 5 would fail.
    FW_FUZZ_CHECK(n < 0 || std::strlen(formatted.data()) == static_cast<size_t>(n), "FormatToBuffer's count");
    std::string upper = text;
    ToUpperAscii(upper.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    // Passing through c_str() cuts the text at its first zero byte, so text.size() in the checks
    // agrees with what helpers taking C strings see.
    const std::string text = in.Text(400).c_str();
    const std::string second = in.Text(60).c_str();
    const size_t room = in.Byte();
    const uint64_t value = in.U64();
    Numbers(text, value);
    Identifiers(text, in);
    // The second text is a tag path here and the separator set in Fields; the first text is both
    // the document searched and the content wrapped in tags.
    Tags(text, second, text, room);
    Fields(text, second);
    Copies(text, room);
    Conversions(text, room);
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    // Each second text is written for one of its two uses: "root\\item" as a tag path, the others
    // as separators. 4294967296 is one more than 32 bits hold. The last literal is split because a
    // hexadecimal escape would otherwise take in the following letter e.
    const struct {
        const char* text;
        const char* second;
    } cases[] = {
        {"  -0x1F trailing", ","},
        {"4294967296", ";"},
        {"{9008519E-D520-44D4-812C-8D854764DB34}; {99837F20-02E4-4F8D-9956-2198F754D76C}", ";"},
        {"<root><item>value</item></root>", "root\\item"},
        {" a , b,,c ,  ", ", "},
        {"TRUE", "|"},
        {"one;two:three*four~five/six\\seven|eight", ",;:*~/\\|"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xFF\xFE",
         " "},
    };
    std::vector<std::string> seeds;
    uint64_t value = 0x0123456789ABCDEFull;
    for (const auto& c : cases) {
        // The size byte 17 makes Conversions cut at 1 + 17 % 16 = 2 characters. The second U64 is
        // what Identifiers reads as Data1, Data2 and Data3, 4 + 2 + 2 bytes.
        seeds.push_back(
            fwfuzz::SeedWriter().Text(c.text, 400).Text(c.second, 60).Byte(17).U64(value).U64(value).str());
        // Unsigned arithmetic wraps at 64 bits, giving each case a different but repeatable value.
        value = value * 6364136223846793005ull + 1442695040888963407ull;
    }
    return seeds;
}
