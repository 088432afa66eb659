// Geometry checks of the windows' tests: a text the operator must read shows whole where the
// window puts it at its default size.
#pragma once

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <string>

namespace fwtest {

// Empty when the field's text shows whole: it fits the field's text area (the style's contents
// rectangle less the text margins and the edit's own margins of 2 pixels) and the field lies
// inside its window; otherwise what is wrong.
inline std::string WholeTextProblem(const QLineEdit& field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    option.lineWidth =
        field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    const int text = field.fontMetrics().horizontalAdvance(field.displayText());
    if (text > room) {
        return field.objectName().toStdString() + ": text of " + std::to_string(text) + " px in " +
               std::to_string(room) + " px";
    }
    const QRect inWindow(field.mapTo(field.window(), QPoint(0, 0)), field.size());
    if (!field.window()->rect().contains(inWindow)) {
        return field.objectName().toStdString() + ": outside its window";
    }
    if (!field.isVisible()) {
        return field.objectName().toStdString() + ": not shown";
    }
    return {};
}

}  // namespace fwtest
