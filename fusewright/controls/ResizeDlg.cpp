/*
 * Moves and sizes registered controls along with the dialog. Registration records each control's
 * rectangle in dialog coordinates, and the first show fixes the minimum size and the size to
 * measure from. After that, a resize passes the size changes and the recorded rectangle to
 * ApplyResizeAnchor and applies the result. Controls should be registered before the dialog grows,
 * since the recorded rectangle is combined with the extra size over the minimum.
 */
#include "fusewright/controls/ResizeDlg.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>

using fusewright::ResizeRect;

CResizeDlg::CResizeDlg(QWidget* parent) : QDialog(parent) {}

void CResizeDlg::AddControl(int controlId, uint32_t anchor, bool excludeFromErase, uint32_t moveXShare,
                            uint32_t moveYShare, uint32_t widthShare, uint32_t heightShare) {
    // The control is found by its object name, such as id1003 for 1003; an unknown id is ignored.
    if (QWidget* control = findChild<QWidget*>(QStringLiteral("id%1").arg(controlId))) {
        AddControlByHandle(control, anchor, excludeFromErase, moveXShare, moveYShare, widthShare,
                           heightShare);
    }
}

void CResizeDlg::AddControlByHandle(QWidget* control, uint32_t anchor, bool excludeFromErase,
                                    uint32_t moveXShare, uint32_t moveYShare, uint32_t widthShare,
                                    uint32_t heightShare) {
    if (control == nullptr || control == this || !isAncestorOf(control)) {
        return;
    }
    tagResizeCtrlInfo info;
    info.window = control;
    info.anchor = anchor;
    info.excludeFromErase = excludeFromErase;
    info.shares = {moveXShare, moveYShare, widthShare, heightShare};
    info.registered = ClientRect(control);
    const auto same = std::find_if(controls_.begin(), controls_.end(),
                                   [&](const tagResizeCtrlInfo& c) { return c.window == control; });
    // Registering a control again replaces its entry, with its present rectangle as the new
    // starting point.
    if (same != controls_.end()) {
        *same = info;
    } else {
        controls_.push_back(info);
    }
}

ResizeRect CResizeDlg::ClientRect(const QWidget* control) const {
    const QPoint at = control->mapTo(this, QPoint(0, 0));
    return {at.x(), at.y(), at.x() + control->width(), at.y() + control->height()};
}

void CResizeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) {
        // The first size is the smallest the dialog may take.
        initialised_ = true;
        lastRect_ = geometry();
        minimumRect_ = geometry();
        setMinimumSize(size());
    }
}

void CResizeDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Sizes set before the first show have nothing to be measured against.
    if (initialised_) {
        OnSize(isMinimized() ? kSizeMinimized : isMaximized() ? kSizeMaximized : kSizeRestored);
    }
}

void CResizeDlg::OnSize(SizeType type) {
    if (type != kSizeRestored && type != kSizeMaximized) {
        return;  // a minimised window keeps its controls; the restore measures against before
    }
    const QRect window = geometry();
    // With a minimum width of 400, a last width of 500 and a present one of 520, dx is 20 and W is
    // 120.
    const int32_t dx = window.width() - lastRect_.width();
    const int32_t dy = window.height() - lastRect_.height();
    const int32_t W = window.width() - minimumRect_.width();
    const int32_t H = window.height() - minimumRect_.height();
    lastRect_ = window;
    for (tagResizeCtrlInfo& info : controls_) {
        QWidget* control = info.window;
        if (control == nullptr) {
            continue;
        }
        const ResizeRect r = fusewright::ApplyResizeAnchor(info.anchor, ClientRect(control), info.registered,
                                                           dx, dy, W, H, info.shares);
        if (r == info.last) {
            continue;
        }
        info.last = r;
        const QWidget* parent = control->parentWidget();
        // setGeometry counts from the control's parent, while r is in dialog coordinates, so a
        // nested control's corner is converted.
        const QPoint topLeft =
            parent == this ? QPoint(r.left, r.top) : parent->mapFrom(this, QPoint(r.left, r.top));
        control->setGeometry(topLeft.x(), topLeft.y(), r.right - r.left, r.bottom - r.top);
    }
}
