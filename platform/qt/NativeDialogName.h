// The name typed in the desktop's own open dialog (GTK's, under Qt's GTK platform theme). Qt hands
// such a dialog a folder and files to select, and a file that does not exist selects nothing: a
// dialog shown again after its name was refused would come back without the name, the folder's
// first file selected. GTK's file chooser takes a name into its location field through its
// "location-popup" signal, as when the user types '/' in it; Qt gives no way to it.
#pragma once

#include <QString>

namespace platform::qt {

// Puts the name into the location field of this program's GTK open dialog on show, as typed there;
// false where no such dialog is on show (GTK is not loaded, Qt's own dialog is shown).
bool TypeIntoNativeOpenDialog(const QString& name);

}  // namespace platform::qt
