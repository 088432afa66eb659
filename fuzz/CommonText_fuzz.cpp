// The common object's conversions of texts from reference files and lists on arbitrary texts:
// hexadecimal and decimal numbers, file names, the splitter and the scrambler. Values written as
// hexadecimal read back as themselves, split parts never hold a separator and join back to the
// text without its separators, and scrambling twice gives the text back.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Takes a number and four texts from the input and runs them through one shared converter object,
// kept for the whole process. Where the right answer can be worked out independently, as for
// hexadecimal, splitting and scrambling, the result is compared with it. The other conversions are
// only called, to see that they return for arbitrary text. AllHexDigits supplies the expected
// verdict for the hexadecimal parser.
CFusewrightCommon& Common() {
    static CFusewrightCommon common;
    return common;
}

bool AllHexDigits(const std::string& text) {
    for (char c : text) {
        if (base::HexDigitValue(c) < 0)
            return false;
    }
    // An empty text counts as invalid, so String2Hex has to report an error for it too.
    return !text.empty();
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    fwfuzz::SeedWriter a;
    // The order and the maxima (64, 8, 255, 64) must match the reads in the harness, since the
    // maximum decides whether a text's length takes one byte or two.
    a.U32(0x1AF).Text("1aF", 64).Text("/", 8).Text("a//b/", 255).Text("2.3", 64);
    fwfuzz::SeedWriter b;
    b.U32(0xFFFFFFFF).Text("123456789", 64).Text(",;", 8).Text("C:\\dir\\a.b.c", 255).Text("-2.5", 64);
    fwfuzz::SeedWriter c;
    c.U32(0).Text("0x10", 64).Text("", 8).Text(".hidden", 255).Text("1e10", 64);
    return {a.str(), b.str(), c.str()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const uint32_t value = in.U32();
    const C_CLString hex(in.Text(64));
    const C_CLString separators(in.Text(8));
    const C_CLString text(in.Text(255));
    const C_CLString decimal(in.Text(64));
    CFusewrightCommon& common = Common();

    int err = 0;
    const uint32_t parsed = common.String2Hex(hex, &err);
    FW_FUZZ_CHECK((err == 0) == AllHexDigits(hex), "String2Hex error for " + fwfuzz::Printable(hex));
    FW_FUZZ_CHECK(err == 0 || parsed == 0, "an invalid text gave a value");
    common.HexToDecimal(hex);
    // A 32-bit value needs at most eight digits and the terminator, so 16 bytes are enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRIX32, value);
    FW_FUZZ_CHECK(common.String2Hex(C_CLString(buffer)) == value, std::string("hexadecimal ") + buffer);
    // The sum is a signed int, so 0xFFFFFFFF is expected back as -1.
    FW_FUZZ_CHECK(common.HexToDecimal(C_CLString(buffer)) == static_cast<int>(value),
                  std::string("sum ") + buffer);

    common.GetDecimalInt(decimal);
    const float fraction = common.GetDecimalFloat(decimal);
    // NaN is let through by name, because any comparison with it is false and would fail the range
    // test.
    FW_FUZZ_CHECK(std::isnan(fraction) || std::fabs(fraction) < 1.0f, "fraction out of range");
    common.GetLog2(static_cast<int>(value));
    common.IsDecimalString(text);
    common.GetFileName(text, (value & 1) != 0);

    C_CLElementArray<C_CLString> parts;
    const bool split = common.SplitString(text, separators, parts);
    // Success depends only on both texts being non-empty. "//" split at "/" still succeeds, with
    // no parts and an empty joined text.
    FW_FUZZ_CHECK(split == (!text.empty() && !separators.empty()), "SplitString result");
    std::string joined;
    for (int i = 0; i < parts.GetCount(); ++i) {
        const C_CLString part = parts.GetAt(i);
        // Neighbouring separators must not yield an empty part: "a//b/" split at "/" gives "a" and
        // "b", which join to "ab".
        FW_FUZZ_CHECK(!part.empty() && part.find_first_of(separators) == std::string::npos,
                      "part " + fwfuzz::Printable(part));
        joined += part;
    }
    if (split) {
        std::string expected;
        for (char c : text) {
            if (separators.find(c) == std::string::npos)
                expected += c;
        }
        FW_FUZZ_CHECK(joined == expected, "parts do not join to the text");
    }

    const C_CLString scrambled = common.ScrambleString(text);
    // The scrambled length is checked on its own, so a text that grows or shrinks is caught even
    // if unscrambling restores it.
    FW_FUZZ_CHECK(scrambled.size() == text.size() && common.UnscrambleString(scrambled) == text,
                  "scrambling twice changed " + fwfuzz::Printable(text));
    return 0;
}
