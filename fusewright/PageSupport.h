// What the main window's pages and small windows share: dialog units converted with the window's
// font, the keys a page never closes on, and the line ends between stored texts and text fields.
#pragma once

#include <QRect>
#include <QString>
#include <string>

class QKeyEvent;
class QWidget;

namespace fusewright {

// x × average character width / 4, y × character height / 8.
QRect DialogUnitsToPixels(const QWidget* window, int x, int y, int width, int height);

// Enter and Escape: a page swallows them, so neither closes it.
bool IsCloseKey(const QKeyEvent* event);

// "\r\n" in stored texts, "\n" in a text field.
QString ToControlText(const std::string& text);
std::string FromControlText(const QString& text);

}  // namespace fusewright
