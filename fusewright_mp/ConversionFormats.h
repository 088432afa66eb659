// The printf conversion specifiers of a text, for checking that a replacement text takes the same
// arguments as the text it replaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fusewright_mp {

// Each conversion specifier of the text from its '%' to its conversion character, in order
// ("%%" is no specifier). Nothing for a text with a '%' that does not start a complete specifier
// or with the conversion 'n'.
std::optional<std::vector<std::string>> ConversionSpecifiers(std::string_view text);

// True when both texts are well formed and have the same specifiers in the same order.
bool SameConversionSpecifiers(std::string_view text, std::string_view reference);

}  // namespace fusewright_mp
