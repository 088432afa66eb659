/*
 * Asks the platform settings for the code on each call.
 */
#include "device/AccessCode.h"

#include "platform/Settings.h"

namespace device {

std::string AccessCode() {
    return platform::GetSetting("DeviceAccessCode", "QVFusewrightAccess01");
}

}  // namespace device
