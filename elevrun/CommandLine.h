// Command-line texts as the elevation exports take them: the arguments of a program joined into
// one text and split back with the quoting rules of the system the suite came from (blanks and
// tabs separate arguments; double quotes group; backslashes are literal except before a double
// quote). JoinCommandLine gives a text that SplitCommandLine turns back into the same arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace elevrun {

// The arguments of a command-line text. The first element follows the program-name rule: it
// runs to the next blank or tab, or, when it starts with a double quote, to the next double quote,
// without backslash processing. Every further element follows the argument rules; inside quotes
// two double quotes give one.
std::vector<std::string> SplitCommandLine(const std::string& text);

// One text for the arguments, args[0] being the program: each element that is empty or holds a
// blank, a tab or a double quote is quoted, with its double quotes and the backslashes before them
// escaped. Nothing when the program element cannot be written under the program-name rule (it holds
// a double quote together with a blank or a tab, or starts with one); no element may hold a NUL.
std::optional<std::string> JoinCommandLine(const std::vector<std::string>& args);

}  // namespace elevrun
