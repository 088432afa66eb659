// Log lines of the writer device layer: level 3, into the process-wide debug log, which is made
// under the name "QVUsbAgent" when no component has made it yet.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <utility>

#include "foundation/common/QVDebugLib.h"

namespace device {

inline constexpr char kLoggerName[] = "QVUsbAgent";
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

// Writes an operation's "<= " line when the scope ends, on every return path. The line is a Log call
// of its own in the lambda, so its format stays one checked literal that grep finds; the lambda
// reads the operation's result variable at that moment, so every return assigns that variable
// first ("return i32RetVal = ...;"). Declared after the "=> " line and before any guard whose end
// writes lines of its own (closing the device), so the exit line comes last.
template <typename F>
class ExitLog {
public:
    explicit ExitLog(F write) : m_write(std::move(write)) {}
    ~ExitLog() { m_write(); }
    ExitLog(const ExitLog&) = delete;
    ExitLog& operator=(const ExitLog&) = delete;

private:
    F m_write;
};

// A text argument for a "%s" field; never null.
inline const char* LogText(const char* text) {
    return text ? text : "(null)";
}

}  // namespace device
