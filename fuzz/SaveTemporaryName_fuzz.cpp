// The names a sweep of save temporaries meets in a folder: any name in, never a crash. A name is
// taken only as a save writes it, a strict round trip: the save's own name builder, given the
// target's part and the two numbers read out of a name that was taken, gives that name again. And
// the names the builder makes from the input as a target's name (cut where it is long) are taken.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/SafeSave.h"

namespace {

constexpr std::string_view kMark = ".fwsave-";
constexpr std::string_view kNamed = "named-";

// A decimal number of 32 bits, read as any reader would (leading zeros too), and nothing else.
bool ReadNumber(std::string_view text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

// A taken name laid out as "." target ".fwsave-" ["named-"] saver "-" count, built again from its
// parts.
void CheckRoundTrip(const std::string& name) {
    const size_t mark = name.rfind(kMark);
    FW_FUZZ_CHECK(name[0] == '.' && mark != std::string::npos && mark > 1,
                  "a name without the save's form was taken: " + fwfuzz::Printable(name));
    std::string_view rest = std::string_view(name).substr(mark + kMark.size());
    const bool named = rest.substr(0, kNamed.size()) == kNamed;
    if (named)
        rest.remove_prefix(kNamed.size());
    const size_t dash = rest.find('-');
    uint32_t saver = 0, count = 0;
    FW_FUZZ_CHECK(dash != std::string_view::npos && ReadNumber(rest.substr(0, dash), saver) &&
                      ReadNumber(rest.substr(dash + 1), count),
                  "a name without the two numbers was taken: " + fwfuzz::Printable(name));
    const std::string again = platform::SaveTemporaryName(name.substr(1, mark - 1), named, saver, count);
    FW_FUZZ_CHECK(again == name, "a name no save writes was taken: " + fwfuzz::Printable(name) +
                                     ", the save writes " + fwfuzz::Printable(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (platform::IsSaveTemporaryName(name))
        CheckRoundTrip(name);
    // The input as a target's name, when it may be one, with numbers that the size varies (a first
    // save's count is 0).
    if (!name.empty() && name.find_first_of(std::string("/\0", 2)) == std::string::npos) {
        const uint32_t saver = size % 4194304 + 1;
        const uint32_t count = size % 3 == 0 ? 0 : static_cast<uint32_t>(size) * 2654435761u;
        for (const bool named : {false, true}) {
            const std::string temporary = platform::SaveTemporaryName(name, named, saver, count);
            FW_FUZZ_CHECK(platform::IsSaveTemporaryName(temporary),
                          "a temporary's name was not taken: " + fwfuzz::Printable(temporary));
        }
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    return {"settings.ini",
            ".settings.ini.fwsave-12-0",
            ".settings.ini.fwsave-named-1-4294967295",
            "." + std::string(219, 'n') + ".fwsave-named-4194304-10",
            std::string(255, 'n'),
            "report.~1.2023",
            ".owner",
            ".owner-new",
            ".a.fwsave-0-1",
            ".a.fwsave-99999999999-1",
            ".a.fwsave-1-2.bak",
            ".report.fwsave-007-1",
            ".report.fwsave-1-0000000000000000000002",
            ".report.fwsave-named-01-2"};
}
