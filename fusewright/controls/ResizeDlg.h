// The dialog base of the resizable windows (the main window, the information and status pages, the
// serial-number setting dialog): each registered control follows the window by its anchor rule,
// and the window cannot become smaller than the size it first showed with. Controls are found by
// their resource id, which is their objectName ("id1089").
//
// Qt paints through a backing store, so the background erase that the exclude flag once kept away
// from the controls causes no flicker here; the flag is kept with the record for callers.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <vector>

#include "fusewright/controls/ResizeAnchor.h"

struct tagResizeCtrlInfo {
    QPointer<QWidget> window;
    uint32_t anchor = 0;
    fusewright::ResizeShares shares;
    fusewright::ResizeRect registered;  // in the dialog's client coordinates
    fusewright::ResizeRect last;        // what the control was last given; empty at registration
    bool excludeFromErase = true;
};

class CResizeDlg : public QDialog {
public:
    explicit CResizeDlg(QWidget* parent = nullptr);

    // The child whose objectName is "id<control id>"; nothing when there is none.
    void AddControl(int controlId, uint32_t anchor, bool excludeFromErase, uint32_t moveXShare,
                    uint32_t moveYShare, uint32_t widthShare, uint32_t heightShare);
    // A control registered again keeps its place in the order and takes the new rule.
    void AddControlByHandle(QWidget* control, uint32_t anchor, bool excludeFromErase, uint32_t moveXShare,
                            uint32_t moveYShare, uint32_t widthShare, uint32_t heightShare);

    const std::vector<tagResizeCtrlInfo>& Controls() const { return controls_; }
    // The minimum size, fixed when the dialog is first shown (empty before).
    QRect MinimumWindowRect() const { return minimumRect_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum SizeType { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
    void OnSize(SizeType type);
    fusewright::ResizeRect ClientRect(const QWidget* control) const;

    std::vector<tagResizeCtrlInfo> controls_;
    QRect lastRect_;
    QRect minimumRect_;
    bool initialised_ = false;
};
