// The 20-character access code that the device layer hands to the device agents to unlock their
// internal mode. It is a setting (never logged, shown or stored by the device layer).
#pragma once

#include <string>

namespace device {

// The setting "DeviceAccessCode", or the built-in default when it is not set.
std::string AccessCode();

}  // namespace device
