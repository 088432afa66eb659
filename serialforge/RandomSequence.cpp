/*
 * Supplies seeds from the platform's random source, cast to 32 bits.
 */
#include "serialforge/RandomSequence.h"

#include "platform/base/RandomSeed.h"

namespace serialforge {

uint32_t RandomSequence::SystemSeed() {
    return static_cast<uint32_t>(base::RandomSeed());
}

}  // namespace serialforge
