// Log lines of the writer engine: level 3, into the process-wide debug log, which is made under
// the name "FusewrightEngine" when no program has made it yet.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/common/QVDebugLib.h"

namespace engine {

inline constexpr char kLoggerName[] = "FusewrightEngine";
inline constexpr uint32_t kLogLevel = 3;

__attribute__((format(printf, 1, 2))) inline void Log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    C_QVDebugLib::GetOrCreate(kLoggerName)->QV_DebugPrintV(kLogLevel, fmt, args);
    va_end(args);
}

// A text argument for a "%s" field; never null.
inline const char* LogText(const char* text) {
    return text != nullptr ? text : "(null)";
}

}  // namespace engine
