// Log lines of the main program: into the process-wide debug log, made under the program's name
// when no component has made it yet. Window handlers log at level 1, dialogs, runs and error
// details at level 2.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/common/QVDebugLib.h"

namespace fusewright {

inline constexpr char kProgramName[] = "Fusewright";

__attribute__((format(printf, 2, 3))) inline void Log(uint32_t level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    C_QVDebugLib::GetOrCreate(kProgramName)->QV_DebugPrintV(level, fmt, args);
    va_end(args);
}

}  // namespace fusewright
