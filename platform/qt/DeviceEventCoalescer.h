// Gathers device arrivals and removals over a window: the first event of a burst opens it, and
// when it has run its length each kind seen in it is delivered once, in the order first seen. A
// stream of events therefore cannot hold the delivery back for ever. Times are tick counts
// (milliseconds, wrapping at 32 bits) from the platform clock, so tests drive it with a fake one.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::qt {

class DeviceEventCoalescer {
public:
    explicit DeviceEventCoalescer(uint32_t windowMs) : windowMs_(windowMs) {}

    void Add(uint32_t event, uint32_t now);
    bool Pending() const { return !events_.empty(); }
    // Milliseconds until the window closes (0 when it has, or when nothing is pending).
    uint32_t RemainingMs(uint32_t now) const;
    // The events of a closed window, and the window emptied; nothing while it is still open.
    std::vector<uint32_t> TakeDue(uint32_t now);
    // Opens the window again from now for what is pending (after a pause).
    void Restart(uint32_t now) { opened_ = now; }

private:
    uint32_t windowMs_;
    uint32_t opened_ = 0;
    std::vector<uint32_t> events_;
};

}  // namespace platform::qt
