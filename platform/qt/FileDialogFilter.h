// File-dialog filters: the Windows form ("Bin files|*.bin;*.hdb|All|*.*||", description and
// patterns alternating, each ended by '|') as Qt name filters ("Bin files (*.bin *.hdb)"): the
// ';'-separated patterns become blank-separated, one filter per pair. "*.*", every file under
// Windows, becomes "*": Qt's "*.*" would hide the names without a dot. Patterns that the
// description shows itself ("HDB Files (*.hdb)|*.hdb") are shown once.
#pragma once

#include <string>
#include <vector>

namespace platform::qt {

// The filters as the user reads them in Qt's own dialog.
std::vector<std::string> NameFiltersFromWindows(const std::string& filter);

// The filters a file dialog is given: each of NameFiltersFromWindows followed by a second group of
// its patterns, each as written and, where it has letters, with each letter in either case
// ("Bin Files (*.Bin) (*.Bin *.[Bb][Ii][Nn])"). Windows matches names without regard to case, and
// so does Qt's own dialog, which shows the text before that group alone (HideNameFilterDetails); a
// native dialog (GTK's) matches the patterns of the last group as written and names the filter by
// the text before its first '(', which the group leaves as it was. The patterns as written come
// first: Qt's own save dialog takes the extension of the first, the open rule the ones they name.
// A pattern that holds a bracket already is given as written only.
std::vector<std::string> DialogNameFiltersFromWindows(const std::string& filter);

}  // namespace platform::qt
