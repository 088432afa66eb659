/*
 * Couples each LCD pin's use with its line choice, on top of the pin groups built by the base
 * page, and adds the audio output choice. User clicks and PutValues both end in UpdateLines, which
 * keeps the pairs consistent.
 */
#include "option_tools/zt100/ZT100BWnd.h"

#include <QButtonGroup>
#include <QGridLayout>

CZT100BWnd::CZT100BWnd(QWidget* parent)
    : CZT100PageWnd(parent, zt100::PageKind::B, 130),
      pwmDac_(new optiontools::RadioGroup(this, "PWM/DAC",
                                          {{1177, "0:DAC audio out"}, {1178, "1:PWM audio out"}})) {
    Grid()->addWidget(pwmDac_, NextRow(), 0, 1, 2);
    for (const auto& pair : zt100::LcdLinePairs()) {
        connect(Pin(pair.first)->Buttons(), &QButtonGroup::idClicked, this, [this](int) { UpdateLines(); });
    }
    PutValues(zt100::DefaultPage(zt100::PageKind::B));
}

void CZT100BWnd::UpdateLines() {
    for (const auto& [use, line] : zt100::LcdLinePairs()) {
        const bool lcd = Pin(use)->Value() == 0;
        if (Pin(use)->Value() == 1) {
            Pin(line)->SetValue(0);
        }
        Pin(line)->SetButtonsEnabled(lcd);
    }
}

void CZT100BWnd::TakeValues(zt100::PageValues& page) const {
    CZT100PageWnd::TakeValues(page);
    page.pwmDac = pwmDac_->Value();
}

void CZT100BWnd::PutValues(const zt100::PageValues& page) {
    CZT100PageWnd::PutValues(page);
    pwmDac_->SetValue(page.pwmDac);
    // QButtonGroup::idClicked reports user clicks only, so values set from code need this call to
    // reset and enable the line groups.
    UpdateLines();
}
