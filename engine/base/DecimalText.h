// Decimal fractions in reference files, read and written without regard to the locale (a
// program's locale may use ',' for the decimal point; the files never do).
#pragma once

#include <string>

namespace engine {

// The C library's strtod in the "C" locale: leading blanks skipped, the longest number read.
// *end (when given) points behind the number, or at text when there is none.
double ParseDecimal(const char* text, const char** end = nullptr);

// The value with two decimals, as "%2.2f" writes it in the "C" locale.
std::string FormatTwoDecimals(double value);

}  // namespace engine
