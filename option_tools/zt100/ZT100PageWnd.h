// What the pin-function pages of the ZT100 tool share: one radio group per pin of the page's
// table, values taken from and put into the controls.
#pragma once

#include <QWidget>
#include <vector>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt100/ZT100Block.h"

class QGridLayout;

class CZT100PageWnd : public QWidget {
public:
    CZT100PageWnd(QWidget* parent, zt100::PageKind kind, int dialogId);

    zt100::PageKind Kind() const { return kind_; }
    // Controls to values and back.
    virtual void TakeValues(zt100::PageValues& page) const;
    virtual void PutValues(const zt100::PageValues& page);
    optiontools::RadioGroup* Pin(size_t position) const { return pins_.at(position); }

protected:
    QGridLayout* Grid() const { return grid_; }
    // The next free grid row below the pin groups.
    int NextRow() const { return nextRow_++; }

private:
    zt100::PageKind kind_;
    QGridLayout* grid_;
    std::vector<optiontools::RadioGroup*> pins_;
    mutable int nextRow_ = 0;
};
