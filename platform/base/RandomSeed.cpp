/*
 * Draws a seed from getrandom and falls back on clock ticks mixed with the process id.
 */
#include "platform/base/RandomSeed.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace base {

uint64_t RandomSeed() {
    uint64_t seed = 0;
    ssize_t got;
    do {
        got = getrandom(&seed, sizeof seed, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof seed))
        return seed;
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The multiplier is odd, so the product maps values one to one and different mixes stay
    // different.
    return (ticks ^ (static_cast<uint64_t>(getpid()) << 32)) * 0x9E3779B97F4A7C15ull;
}

}  // namespace base
