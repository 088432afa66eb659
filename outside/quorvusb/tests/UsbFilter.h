// The enumeration filter record as the device layer fills it, for the tests of the agent.
#pragma once

#include <algorithm>
#include <cstring>

#include "outside/quorvusb/QVUsbApi.h"

namespace quorvusb_test {

// Without vendor and product, a filter that lets every writer through.
inline S_UsbDeviceFilter Filter(const char* vendor, const char* product) {
    S_UsbDeviceFilter f{};
    f.dwSecondValue = 1;
    if (vendor && product) {
        f.dwVendorProductValid = 1;
        // Copied as the device layer does: a 32-character text fills the field without a NUL.
        std::memcpy(f.szVendor, vendor, std::min(std::strlen(vendor), sizeof f.szVendor));
        std::memcpy(f.szProduct, product, std::min(std::strlen(product), sizeof f.szProduct));
    }
    return f;
}

}  // namespace quorvusb_test
