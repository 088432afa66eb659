// The window a native file dialog shows is the desktop's own (GTK's, under Qt's GTK platform
// theme), which Qt neither makes nor hands out: a box over such a dialog is made transient for that
// window, so that a window manager keeps the box over the dialog the user sees, and gives it the
// keyboard, whatever the user clicks.
#pragma once

#include <QWindow>
#include <memory>

namespace platform::qt {

// This program's topmost window on show on X that is none of Qt's windows and no pop-up (a menu,
// a tooltip): where a native dialog is on show, its window, as a foreign QWindow. None where the
// program shows no such window or does not run on X.
std::unique_ptr<QWindow> ForeignWindowOnShow();

}  // namespace platform::qt
