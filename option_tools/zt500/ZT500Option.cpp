/*
 * Converts between the option byte and the three choices, and derives the name of the copy that
 * receives it.
 */
#include "option_tools/zt500/ZT500Option.h"

#include "option_tools/common/OptionBits.h"

namespace zt500 {

using optiontools::BitOf;
using optiontools::ClearIfZero;

const char* const kBodyNames[kBodyCount] = {"ZT500A", "ZT500B", "ZT500C"};

// Security 0, watchdog 1 and SPU 0 give 0xFA; for ZT500C the same values give 0xFE.
uint8_t BuildOption(const Values& values, int body) {
    uint8_t option = 0xFF;
    ClearIfZero(option, 0, values.security);
    ClearIfZero(option, 1, values.watchdog);
    if (body != ZT500C) {
        ClearIfZero(option, 2, values.spu);
    }
    return option;
}

Values ReadOption(uint8_t option) {
    return {BitOf(option, 0), BitOf(option, 1), BitOf(option, 2)};
}

std::string OtpCopyName(const std::string& source) {
    const size_t slash = source.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = source.rfind('.');
    // A dot inside a folder name doesn't count: "a.b/img" becomes "a.b/_OTPimg", while "a/img.bin"
    // becomes "a/img_OTP.bin".
    const size_t at = dot == std::string::npos || dot < nameStart ? nameStart : dot;
    return source.substr(0, at) + "_OTP" + source.substr(at);
}

}  // namespace zt500
