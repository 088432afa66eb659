// The start of a dialog program's toolkit. Qt ends a process it cannot give a display (no X or
// Wayland server, no platform plugin) with an abort; a program started from a session without one
// should instead say so and end with a failure status.
#pragma once

#include <QApplication>
#include <memory>

namespace platform::qt {

// The status of a program that ended because no display could be opened.
inline constexpr int kNoDisplayExitCode = 1;

// Makes the program's application object. When the toolkit cannot open a display, the process
// ends at once with "<programName>: " and the toolkit's reason on standard error and the status
// kNoDisplayExitCode. argc must outlive the application object, as Qt requires.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const char* programName);

}  // namespace platform::qt
