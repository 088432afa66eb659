#include "platform/qt/PathField.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>

namespace platform::qt {

void WidenForPaths(QLineEdit* field) {
    // The field's own size hint holds its frame and margins around a text of 17 'x' widths; the
    // path takes that text's place.
    const QFontMetrics metrics(field->font());
    const int hintText = 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    const int pathText = metrics.horizontalAdvance(QString::fromLatin1(kOrdinaryPath));
    field->setMinimumWidth(field->sizeHint().width() + std::max(0, pathText - hintText));
}

}  // namespace platform::qt
