// The start of a dialog program's toolkit. Qt ends a process it cannot give a display (no X or
// Wayland server, no platform plugin) with an abort, which the crash reporter would take for a
// crash; a program started from a session without one should instead say so and end with a
// failure status.
#pragma once

#include <QApplication>
#include <memory>
#include <string>

namespace platform::qt {

// The status of a program that ended because no display could be opened.
inline constexpr int kNoDisplayExitCode = 1;

// Empty when the toolkit's platform can start: one that needs no display server (offscreen,
// minimal and the like), a Wayland one (left to the toolkit), or X with a display that accepts a
// connection. Otherwise why X cannot be reached. Reads QT_QPA_PLATFORM, XDG_SESSION_TYPE and
// DISPLAY as the toolkit does.
std::string DisplayUnavailableReason();

// Makes the program's application object, with numbers converted in the C locale. When no display
// can be opened, "<program>: cannot open a display: <reason>" goes to standard error: decided
// before the toolkit starts, the result is null and the caller ends with kNoDisplayExitCode; found
// by the toolkit itself, the process ends at once with that status. argc must outlive the
// application object, as Qt requires.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv);

}  // namespace platform::qt
