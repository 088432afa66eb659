// The screen every window of the suite is made for: at its default size a window, with the title
// bar the desktop gives it, fits a 1366 x 768 screen that also shows a desktop panel, and its
// title bar shows its title whole.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace platform::qt {

inline constexpr int kScreenWidth = 1366;
// A window's outer height, title bar included: what a desktop panel leaves of the 768 rows.
inline constexpr int kMaxOuterHeight = 720;
// What a desktop's title bar takes: its height, and the room beside the title for the window's
// icon and its buttons.
inline constexpr int kTitleBarHeight = 30;
inline constexpr int kTitleBarButtonsRoom = 100;

// The largest size of a window's client area.
inline QSize MaxClientSize() {
    return {kScreenWidth, kMaxOuterHeight - kTitleBarHeight};
}

// The width a window needs for its title bar to show the title whole (the title in the desktop's
// title font, bold as title bars draw it, beside the icon and the buttons).
int TitleBarWidth(const QString& title);

// Widens the window, and its minimum width, to what its title bar needs for its title.
void KeepTitleWhole(QWidget& window);

}  // namespace platform::qt
