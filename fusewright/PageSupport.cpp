/*
 * Converts dialog units to pixels, recognises the keys that would close a page, and translates
 * line ends between stored texts and text fields.
 */
#include "fusewright/PageSupport.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QWidget>

namespace fusewright {

// Multiplies before dividing, so fractions are cut only at the end: with a character width of 7, x
// = 10 gives 70 / 4 = 17.
QRect DialogUnitsToPixels(const QWidget* window, int x, int y, int width, int height) {
    const QFontMetrics metrics(window->font());
    const int cx = metrics.averageCharWidth();
    const int cy = metrics.height();
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

bool IsCloseKey(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QString ToControlText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Expects bare "\n" line ends, as ToControlText leaves them; a "\r\n" passed in would come out as
// "\r\r\n".
std::string FromControlText(const QString& text) {
    QString copy = text;
    return copy.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

}  // namespace fusewright
