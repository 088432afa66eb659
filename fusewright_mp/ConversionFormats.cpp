/*
 * Scans a text for printf specifiers in the order flags, width, precision, length and conversion,
 * and compares two texts by the resulting lists.
 */
#include "fusewright_mp/ConversionFormats.h"

#include <cstring>

namespace fusewright_mp {

std::optional<std::vector<std::string>> ConversionSpecifiers(std::string_view text) {
    std::vector<std::string> specifiers;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        const size_t start = i++;
        if (i < text.size() && text[i] == '%') {
            continue;
        }
        // strchr also finds the terminating zero of the set, so a zero byte in the text is ruled
        // out first.
        const auto skip = [&](const char* set) {
            while (i < text.size() && text[i] != '\0' && std::strchr(set, text[i]) != nullptr) {
                ++i;
            }
        };
        skip("-+ #0");
        skip("0123456789*");
        if (i < text.size() && text[i] == '.') {
            ++i;
            skip("0123456789*");
        }
        skip("hlLqjzt");
        if (i >= text.size() || text[i] == '\0' || std::strchr("diouxXeEfFgGaAcspn", text[i]) == nullptr ||
            text[i] == 'n') {
            return std::nullopt;
        }
        // In "a %5.2f" start is 2 and i is 6, which gives the five characters "%5.2f".
        specifiers.emplace_back(text.substr(start, i - start + 1));
    }
    return specifiers;
}

bool SameConversionSpecifiers(std::string_view text, std::string_view reference) {
    const auto a = ConversionSpecifiers(text);
    const auto b = ConversionSpecifiers(reference);
    // A malformed text matches nothing, not even itself.
    return a && b && *a == *b;
}

}  // namespace fusewright_mp
