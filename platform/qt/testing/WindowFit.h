// Geometry checks of a whole window at its default size: it fits the screen the suite is made for
// with its title bar, the title bar shows its title whole, and every control it shows lies inside
// it at no less than the size its text needs. Everything is judged by sizes and font metrics.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <string>

#include "platform/qt/WindowBounds.h"

namespace fwtest {

inline std::string Describe(const QWidget& widget) {
    const QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                       : widget.objectName();
    return name.toStdString();
}

inline std::string Describe(const QRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " +
           std::to_string(rect.x()) + "," + std::to_string(rect.y());
}

// Empty when the text's rectangle lies inside the part of its control that shows (both in one
// coordinate system); otherwise what is wrong.
inline std::string TextInsideProblem(const std::string& what, const QRect& text, const QRect& shown) {
    if (shown.contains(text)) {
        return {};
    }
    return what + ": text " + Describe(text) + " outside the shown " + Describe(shown);
}

// Empty when the window, at its size now, fits the screen with a title bar and its title bar
// shows its title whole.
inline std::string WindowFitProblem(const QWidget& window) {
    const QSize most = platform::qt::MaxClientSize();
    std::string problems;
    if (window.width() > most.width() || window.height() > most.height()) {
        problems += "size " + std::to_string(window.width()) + "x" + std::to_string(window.height()) +
                    " with a title bar of " + std::to_string(platform::qt::kTitleBarHeight) +
                    " px does not fit " + std::to_string(platform::qt::kScreenWidth) + "x" +
                    std::to_string(platform::qt::kMaxOuterHeight) + "; ";
    }
    if (!window.windowTitle().isEmpty() &&
        platform::qt::TitleBarWidth(window.windowTitle()) > window.width()) {
        problems += "title \"" + window.windowTitle().toStdString() + "\" needs " +
                    std::to_string(platform::qt::TitleBarWidth(window.windowTitle())) +
                    " px, the window is " + std::to_string(window.width()) + "; ";
    }
    return problems;
}

// The size a control needs to show its text whole; an empty size for one that shows no text.
inline QSize NeededSize(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty() || (label->pixmap().isNull() == false)) {
            return {};
        }
        if (label->wordWrap()) {
            return {0, label->heightForWidth(label->width())};
        }
        return label->minimumSizeHint();
    }
    if (qobject_cast<const QAbstractButton*>(&control) != nullptr ||
        qobject_cast<const QComboBox*>(&control) != nullptr) {
        return control.minimumSizeHint();
    }
    if (qobject_cast<const QLineEdit*>(&control) != nullptr) {
        return {0, control.minimumSizeHint().height()};
    }
    return {};
}

// Empty when every control the window shows lies inside it and has the size its text needs.
inline std::string ControlsProblem(const QWidget& window) {
    std::string problems;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isWindow() || !control->isVisibleTo(&window)) {
            continue;
        }
        const QRect inWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!window.rect().contains(inWindow)) {
            problems += Describe(*control) + " " + Describe(inWindow) + " outside the window; ";
            continue;
        }
        const QSize needed = NeededSize(*control);
        if (needed.width() > control->width() || needed.height() > control->height()) {
            problems += Describe(*control) + " is " + std::to_string(control->width()) + "x" +
                        std::to_string(control->height()) + ", its text needs " +
                        std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + "; ";
        }
    }
    return problems;
}

}  // namespace fwtest
