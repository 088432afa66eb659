/*
 * Adds two groups of radio buttons to the common ZT100 page, one that turns the VROUT regulator on
 * or off and one for its voltage. The voltage can be chosen only while the regulator is on. The
 * base class moves the common values in and out, and this class adds its two to the same
 * PageValues.
 */
#include "option_tools/zt100/ZT100AWnd.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>

CZT100AWnd::CZT100AWnd(QWidget* parent)
    : CZT100PageWnd(parent, zt100::PageKind::A, 129),
      regulator_(
          new optiontools::RadioGroup(this, "VROUT Regulator", {{1083, "0:Disable"}, {1221, "1:Enable"}})),
      voltage_(new optiontools::RadioGroup(
          this, "VROUT Regulator Voltage",
          {{1212, "00:2.5V"}, {1224, "01:2.6V"}, {1214, "10:2.7V"}, {1215, "11:3.0V"}})) {
    Grid()->addWidget(regulator_, NextRow(), 0, 1, 2);
    Grid()->addWidget(voltage_, NextRow(), 0, 1, 2);
    // idClicked comes from the user's clicks and not from setting a button in code, so PutValues
    // has to call UpdateVoltage itself.
    connect(regulator_->Buttons(), &QButtonGroup::idClicked, this, [this](int) { UpdateVoltage(); });
    PutValues(zt100::DefaultPage(zt100::PageKind::A));
}

// Turning the regulator off also puts the voltage back to 0, so TakeValues cannot return a voltage
// left from before.
void CZT100AWnd::UpdateVoltage() {
    const bool enabled = regulator_->Value() == 1;
    if (!enabled) {
        voltage_->SetValue(0);
    }
    voltage_->SetButtonsEnabled(enabled);
}

void CZT100AWnd::TakeValues(zt100::PageValues& page) const {
    CZT100PageWnd::TakeValues(page);
    page.regulator = regulator_->Value();
    page.voltage = voltage_->Value();
}

void CZT100AWnd::PutValues(const zt100::PageValues& page) {
    CZT100PageWnd::PutValues(page);
    regulator_->SetValue(page.regulator);
    voltage_->SetValue(page.voltage);
    // Has to come after both values are set. A page with regulator 0 and voltage 2 therefore ends
    // up showing voltage 0.
    UpdateVoltage();
}
