/*
 * Builds one two-button group for each entry of the page's table and copies values by position
 * between the groups and PageValues. Derived pages add their own controls below.
 */
#include "option_tools/zt100/ZT100PageWnd.h"

#include <QGridLayout>

CZT100PageWnd::CZT100PageWnd(QWidget* parent, zt100::PageKind kind, int dialogId)
    : QWidget(parent), kind_(kind), grid_(new QGridLayout(this)) {
    setObjectName(optiontools::ResourceName(dialogId));
    const std::vector<zt100::PinGroup>& groups = zt100::PinGroups(kind);
    for (size_t i = 0; i < groups.size(); ++i) {
        auto* group = new optiontools::RadioGroup(
            this, "", {{groups[i].firstId, groups[i].label0}, {groups[i].firstId + 1, groups[i].label1}});
        // Two groups share a row: group 5 goes to row 2, column 1.
        grid_->addWidget(group, static_cast<int>(i / 2), static_cast<int>(i % 2));
        pins_.push_back(group);
    }
    // Rounds up for an odd count: the 13 groups of page C fill rows 0 to 6, so the next free row
    // is 7.
    nextRow_ = static_cast<int>((groups.size() + 1) / 2);
}

void CZT100PageWnd::TakeValues(zt100::PageValues& page) const {
    page.pins.resize(pins_.size());
    for (size_t i = 0; i < pins_.size(); ++i) {
        page.pins[i] = pins_[i]->Value();
    }
}

void CZT100PageWnd::PutValues(const zt100::PageValues& page) {
    for (size_t i = 0; i < pins_.size() && i < page.pins.size(); ++i) {
        pins_[i]->SetValue(page.pins[i]);
    }
}
