/*
 * Collects distinct event kinds in a vector and gives them out together once the window opened by
 * the first has passed.
 */
#include "platform/qt/DeviceEventCoalescer.h"

#include <algorithm>

namespace platform::qt {

void DeviceEventCoalescer::Add(uint32_t event, uint32_t now) {
    if (events_.empty()) {
        opened_ = now;
    }
    if (std::find(events_.begin(), events_.end(), event) == events_.end()) {
        events_.push_back(event);
    }
}

uint32_t DeviceEventCoalescer::RemainingMs(uint32_t now) const {
    if (events_.empty()) {
        return 0;
    }
    const uint32_t elapsed = now - opened_;  // unsigned: right across the tick count's wrap
    return elapsed >= windowMs_ ? 0 : windowMs_ - elapsed;
}

std::vector<uint32_t> DeviceEventCoalescer::TakeDue(uint32_t now) {
    if (events_.empty() || RemainingMs(now) > 0) {
        return {};
    }
    std::vector<uint32_t> due;
    // The swap leaves events_ empty, so the next Add opens a new window.
    due.swap(events_);
    return due;
}

}  // namespace platform::qt
