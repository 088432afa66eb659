#include "serialforge/RandomSequence.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

namespace serialforge {

uint32_t RandomSequence::SystemSeed() {
    uint32_t seed = 0;
    ssize_t got;
    do {
        got = getrandom(&seed, sizeof seed, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof seed))
        return seed;
    // Without the random source, the clock's finest count still differs between two runs.
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace serialforge
