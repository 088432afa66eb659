// Log lines of the mass-production program: into the process-wide debug log, made under the
// program's name when no component has made it yet. Window handlers log at level 1, their helpers
// at level 2.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/common/QVDebugLib.h"

namespace fusewright_mp {

inline constexpr char kProgramName[] = "FusewrightMP";

__attribute__((format(printf, 2, 3))) inline void Log(uint32_t level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    C_QVDebugLib::GetOrCreate(kProgramName)->QV_DebugPrintV(level, fmt, args);
    va_end(args);
}

}  // namespace fusewright_mp
