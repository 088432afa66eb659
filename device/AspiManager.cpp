/*
 * Waits for the event by polling it between short sleeps.
 */
#include "device/AspiManager.h"

#include <algorithm>

#include "platform/Clock.h"

namespace device {

bool C_AspiEvent::Wait(uint32_t dwMilliseconds) const {
    constexpr uint32_t kStep = 100;
    for (uint32_t waited = 0; !IsSet() && waited < dwMilliseconds; waited += kStep) {
        // A wait of 250 ms sleeps 100, 100 and 50.
        platform::Sleep(std::min(kStep, dwMilliseconds - waited));
    }
    return IsSet();
}

}  // namespace device
