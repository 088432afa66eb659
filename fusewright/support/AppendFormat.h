// Appends one printf-formatted piece (at most 511 characters) to a text being built.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace fusewright {

__attribute__((format(printf, 2, 3))) inline void AppendFormat(std::string& text, const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    text += buffer;
}

}  // namespace fusewright
