// Dialog layouts are given in dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace fusewright {

inline QRect DialogUnitsToPixels(const QWidget* dialog, int x, int y, int width, int height) {
    const QFontMetrics metrics(dialog->font());
    const int cx = metrics.averageCharWidth();
    const int cy = metrics.height();
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

// Places the control at a rectangle given in the dialog's units.
inline void PlaceInDialogUnits(QWidget* control, int x, int y, int width, int height) {
    control->setGeometry(DialogUnitsToPixels(control->window(), x, y, width, height));
}

}  // namespace fusewright
