// The progress-window library libprogress.so: three C functions over one application-modal window
// with a text, a bar and a Cancel button. Moving the bar lets the window handle its pending events
// (so Cancel can be pressed) without socket notifiers, and while the window is open the program's
// device events are paused, so nothing of that kind arrives in the middle of a run.
#pragma once

#include <cstdint>

extern "C" {

// Opens the window if needed and shows the text.
void ShowProgress(const char* text);
// Moves the bar to the percent (clamped to 0..100). Non-zero once Cancel was pressed while the
// window was open, which asks the running operation to stop.
int32_t ShowProgressSetPos(int32_t percent);
// Closes the window; the text is not used. Safe when the window never opened.
void CloseProgress(const char* text);
}

// Object names of the window's parts, for tests.
inline constexpr char kProgressWindowName[] = "ProgressWindow";
inline constexpr char kProgressTextName[] = "ProgressText";
inline constexpr char kProgressBarName[] = "ProgressBar";
inline constexpr char kProgressCancelName[] = "ProgressCancel";
