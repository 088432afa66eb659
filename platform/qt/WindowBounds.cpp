/*
 * Turns a title into the least width its window may have; the title is read at the call, so it
 * must be set before.
 */
#include "platform/qt/WindowBounds.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace platform::qt {

int TitleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtonsRoom;
}

void KeepTitleWhole(QWidget& window) {
    const int width = TitleBarWidth(window.windowTitle());
    // A title 250 pixels wide gives 350; a larger minimum stays.
    window.setMinimumWidth(std::max(window.minimumWidth(), width));
    if (window.width() < width) {
        window.resize(width, window.height());
    }
}

}  // namespace platform::qt
