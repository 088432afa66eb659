// Log lines of the writer engine: level 3, into the process-wide debug log, which is made under
// the name "Fusewright" when no component has made it yet. The texts and scopes of the device
// layer's lines serve here too (device::LogText, device::ExitLog). Passwords never reach a line.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "device/DeviceLog.h"
#include "foundation/common/QVDebugLib.h"

namespace engine {

inline constexpr char kLoggerName[] = "Fusewright";
inline constexpr uint32_t kLogLevel = 3;

inline C_QVDebugLib* Logger() {
    return C_QVDebugLib::GetOrCreate(kLoggerName);
}

__attribute__((format(printf, 1, 2))) inline void Log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Logger()->QV_DebugPrintV(kLogLevel, fmt, args);
    va_end(args);
}

using device::LogText;

}  // namespace engine
