/*
 * Reads numbers through strtod_l with one "C" numeric locale, created on first use and kept, and
 * writes them through std::to_chars, which ignores locales.
 */
#include "engine/base/DecimalText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>

namespace engine {
namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

double ParseDecimal(const char* text, const char** end) {
    if (text == nullptr) {
        if (end != nullptr) {
            *end = text;
        }
        return 0.0;
    }
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, CLocale());
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

std::string FormatTwoDecimals(double value) {
    // The longest result, the lowest double, takes 313 characters: a sign, 309 digits, the point
    // and two decimals.
    char buffer[400];
    const auto [stop, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return {};
    }
    // Every result has at least the width of two that the format asks for.
    return std::string(buffer, stop);
}

}  // namespace engine
