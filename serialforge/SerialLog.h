// Log lines of the generator, into the process-wide debug log, which is made under the name
// "Serialforge" when no component has made it yet: level 1 for the dialog's handlers, level 2 for
// the dialog's helpers and the generation.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/common/QVDebugLib.h"

namespace serialforge {

inline constexpr char kLoggerName[] = "Serialforge";

inline C_QVDebugLib* Logger() {
    return C_QVDebugLib::GetOrCreate(kLoggerName);
}

__attribute__((format(printf, 2, 3))) inline void Log(uint32_t level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Logger()->QV_DebugPrintV(level, fmt, args);
    va_end(args);
}

}  // namespace serialforge
