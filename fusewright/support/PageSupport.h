// What the main window's pages share: the keys a page never closes on, and the line ends between
// stored texts and text fields.
#pragma once

#include <QString>
#include <string>

class QKeyEvent;

namespace fusewright {

// Enter and Escape: a page swallows them, so neither closes it.
bool IsCloseKey(const QKeyEvent* event);

// "\r\n" in stored texts, "\n" in a text field.
QString ToControlText(const std::string& text);
std::string FromControlText(const QString& text);

}  // namespace fusewright
