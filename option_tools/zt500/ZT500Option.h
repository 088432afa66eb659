// The ZT500 family: the option byte at offset 0 of an image and the name of the converted copy.
#pragma once

#include <cstdint>
#include <string>

namespace zt500 {

enum Body { ZT500A = 0, ZT500B, ZT500C, kBodyCount };
extern const char* const kBodyNames[kBodyCount];

struct Values {
    int security = 1;  // 0 "Enable", 1 "Disable"
    int watchdog = 1;  // 0 "Disable", 1 "Enable"
    int spu = 1;       // 0 "CH4", 1 "CH8"
};

// Bits 0, 1 and 2 are security, watchdog and SPU (always 1 for ZT500C); bits 7 to 3 are 1.
uint8_t BuildOption(const Values& values, int body);
Values ReadOption(uint8_t option);

// The copy's path: "_OTP" put in front of the file name's last '.', or in front of the whole file
// name when it has none; the folders stay as they are.
std::string OtpCopyName(const std::string& source);

}  // namespace zt500
