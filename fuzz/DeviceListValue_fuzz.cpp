// The manager's tagged device list as the connection reads it: the first line of the input is the
// tag path, the rest the list text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/DeviceListValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string path = cut == std::string::npos ? "QVdevice0\\QVsn" : input.substr(0, cut);
    const std::string text = cut == std::string::npos ? input : input.substr(cut + 1);
    char out[17];
    device::GetDeviceListValue(text.c_str(), path.c_str(), out, sizeof out);
    char one[1];
    device::GetDeviceListValue(text.c_str(), path.c_str(), one, sizeof one);
    return 0;
}
