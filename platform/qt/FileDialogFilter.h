// File-dialog filters: the Windows form ("Bin files|*.bin;*.hdb|All|*.*||", description and
// patterns alternating, each ended by '|') as Qt name filters ("Bin files (*.bin *.hdb)"): the
// ';'-separated patterns become blank-separated, one filter per pair. "*.*", every file under
// Windows, becomes "*": Qt's "*.*" would hide the names without a dot. Patterns that the
// description shows itself ("HDB Files (*.hdb)|*.hdb") are shown once.
#pragma once

#include <string>
#include <vector>

namespace platform::qt {

std::vector<std::string> NameFiltersFromWindows(const std::string& filter);

}  // namespace platform::qt
