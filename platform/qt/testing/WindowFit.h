// Geometry checks of a whole window at its default size: it fits the screen the suite is made for
// with its title bar, the title bar shows its title whole, and every control it shows lies inside
// it at no less than the size its text needs. Everything is judged by sizes and font metrics.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>
#include <optional>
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

// What a title bar takes beside its title for the window's icon and its three buttons, in pixels:
// the test's own number, so that an error in the room the windows keep for them shows.
inline constexpr int kTitleIconAndButtons = 100;

// The width a title bar needs to show the title whole: the title in the desktop's title font, bold
// as title bars draw it, beside the icon and the buttons.
inline int TitleNeeds(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleIconAndButtons;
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
    const QString title = window.windowTitle();
    if (!title.isEmpty() && TitleNeeds(title) > window.width()) {
        problems += "title \"" + title.toStdString() + "\" needs " + std::to_string(TitleNeeds(title)) +
                    " px, the window is " + std::to_string(window.width()) + "; ";
    }
    return problems;
}

// The size a control's text needs and the rectangle the control has for it, by the control's
// font metrics and its style's contents rectangle; nothing for a control that shows no text of its
// own (a picture, rich text, an empty text). A line edit's text scrolls: only its height counts.
struct TextRoom {
    QSize text;
    QRect room;
};

inline std::optional<TextRoom> TextRoomOf(const QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            return std::nullopt;
        }
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        if (label->wordWrap()) {
            return TextRoom{metrics.boundingRect(room, Qt::TextWordWrap | label->alignment(), text).size(),
                            room};
        }
        return TextRoom{metrics.size(Qt::TextShowMnemonic, text), room};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (button->text().isEmpty()) {
            return std::nullopt;
        }
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QStyle::SubElement element =
            qobject_cast<const QCheckBox*>(button) != nullptr      ? QStyle::SE_CheckBoxContents
            : qobject_cast<const QRadioButton*>(button) != nullptr ? QStyle::SE_RadioButtonContents
                                                                   : QStyle::SE_PushButtonContents;
        QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull() && element == QStyle::SE_PushButtonContents) {
            text.rwidth() += button->iconSize().width() + 4;
        }
        return TextRoom{text, button->style()->subElementRect(element, &option, button)};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return TextRoom{metrics.size(Qt::TextSingleLine, combo->currentText()), room};
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&control)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->rect();
        option.lineWidth =
            field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        return TextRoom{QSize(0, metrics.height()), room};
    }
    return std::nullopt;
}

// The part of a widget that shows, in its own coordinates: what of it lies inside each widget
// around it up to its window.
inline QRect ShownPart(const QWidget& widget) {
    QRect shown = widget.rect();
    for (const QWidget* outer = widget.parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
        shown &= QRect(widget.mapFrom(outer, QPoint(0, 0)), outer->size());
        if (outer->isWindow()) {
            break;
        }
    }
    return shown;
}

// Empty when every control with a text of its own that the window shows lies whole inside what
// shows of it and has the room its text needs.
inline std::string ControlsProblem(const QWidget& window) {
    std::string problems;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isWindow() || !control->isVisibleTo(&window)) {
            continue;
        }
        const std::optional<TextRoom> text = TextRoomOf(*control);
        if (!text) {
            continue;
        }
        if (ShownPart(*control) != control->rect()) {
            problems += Describe(*control) + " " +
                        Describe(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())) +
                        " does not show whole; ";
            continue;
        }
        if (text->text.width() > text->room.width() || text->text.height() > text->room.height()) {
            problems += Describe(*control) + ": text of " + std::to_string(text->text.width()) + "x" +
                        std::to_string(text->text.height()) + " in " + std::to_string(text->room.width()) +
                        "x" + std::to_string(text->room.height()) + "; ";
        }
    }
    return problems;
}

// Shows the window at its default size and expects it to fit and every text it shows to be whole.
inline void ExpectFitsAtDefaultSize(QWidget& window, const std::string& what) {
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowFitProblem(window), "") << what;
    EXPECT_EQ(ControlsProblem(window), "") << what;
}

}  // namespace fwtest
