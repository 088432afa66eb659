// A value no other process is likely to draw: for seeds and for names that must differ between
// processes that cannot see each other.
#pragma once

#include <cstdint>

namespace base {

// 64 bits of the system's random source; where it cannot be read, the finest count of the clock
// mixed with the process id, which still differs between two processes or two runs.
uint64_t RandomSeed();

}  // namespace base
