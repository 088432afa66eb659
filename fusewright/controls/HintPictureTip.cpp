/*
 * Filters the events of a dialog and of its controls, so that mouse moves anywhere in it create
 * and then drive one tooltip, while a left-button release on the picture runs the callback.
 */
#include "fusewright/controls/HintPictureTip.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "fusewright/controls/CustomToolTip.h"

HintPictureTip::HintPictureTip(QWidget* dialog, QLabel* picture, std::function<void()> onClick)
    : QObject(dialog), dialog_(dialog), picture_(picture), onClick_(std::move(onClick)) {
    // Without tracking, Qt reports moves only while a button is held.
    dialog_->setMouseTracking(true);
    dialog_->installEventFilter(this);
    // Nested controls count too, but one added to the dialog later is not watched.
    for (QWidget* child : dialog_->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

bool HintPictureTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (tip_ == nullptr) {
            tip_ = new CustomToolTipPlain(dialog_, true);
            tip_->SetMaxTextWidth(450);
            tip_->SetRestHideSeconds(1);
            tip_->AddTool(picture_, new TipDataPlain(kTipText));
        }
        if (watched != tip_) {
            tip_->OnOwnerMouseMove();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == picture_ &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        onClick_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
