/*
 * Tests a key event against three keys and swaps line ends by whole-string replacement.
 */
#include "fusewright/support/PageSupport.h"

#include <QKeyEvent>

namespace fusewright {

bool IsCloseKey(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QString ToControlText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string FromControlText(const QString& text) {
    QString copy = text;
    // The input must hold bare "\n"; an existing "\r\n" would become "\r\r\n".
    return copy.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

}  // namespace fusewright
