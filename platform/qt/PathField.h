// Line edits that show a file path (or a name of a path's length): at their dialog's default size
// they must show an ordinary path whole, not a piece of it scrolled inside a field of a few words.
#pragma once

class QLineEdit;

namespace platform::qt {

// The path a field is made wide enough for.
inline constexpr char kOrdinaryPath[] = "/home/operator/Projects/Fusewright/ZT300A/Images/Release_0042.hdb";

// Gives the field the minimum width at which kOrdinaryPath shows whole in its font and style.
void WidenForPaths(QLineEdit* field);

}  // namespace platform::qt
