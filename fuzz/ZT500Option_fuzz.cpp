// The ZT500 option byte read from an image's first byte: byte -> values -> byte gives the byte
// with bits 7 to 3 set (and bit 2 for ZT500C).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "option_tools/zt500/ZT500Option.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const zt500::Values values = zt500::ReadOption(data[0]);
    for (int body = 0; body < zt500::kBodyCount; ++body) {
        const uint8_t expected = static_cast<uint8_t>(data[0] | 0xF8 | (body == zt500::ZT500C ? 0x04 : 0));
        FW_FUZZ_CHECK(zt500::BuildOption(values, body) == expected, "byte -> values -> byte differs");
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    return {"\x05", "\xFF", std::string(1, '\0'), "\xFC\x01\x02"};
}
