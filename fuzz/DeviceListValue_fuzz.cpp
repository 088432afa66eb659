// The manager's tagged device list as the connection reads it: the first line of the input is the
// tag path, the rest the list text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceListValue.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    const std::string list =
        "<QVdevice0><QVvid>QUORVAN</QVvid><QVsn>QV0001</QVsn></QVdevice0>"
        "<QVdevice1><QVsn>QV0002</QVsn></QVdevice1>";
    return {"QVdevice0\\QVsn\n" + list,
            "QVdevice1\\QVsn\n" + list,
            "QVdevice0\\QVvid\n" + list,
            "QVdevice2\\QVsn\n" + list,
            list,
            "QVdevice0\\QVsn\n<QVdevice0><QVsn>unterminated"};
}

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
