// Password fields of the main program show each typed character as '*', whatever mark the
// widget style would use.
#pragma once

#include <QLineEdit>

namespace fusewright {

inline void EchoAsStars(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

}  // namespace fusewright
