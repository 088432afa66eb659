// The ZT100A page: its pins and the VROUT regulator with its voltage, which can be chosen only
// while the regulator is enabled.
#pragma once

#include "option_tools/zt100/ZT100PageWnd.h"

class CZT100AWnd : public CZT100PageWnd {
public:
    explicit CZT100AWnd(QWidget* parent);

    void TakeValues(zt100::PageValues& page) const override;
    void PutValues(const zt100::PageValues& page) override;

private:
    void UpdateVoltage();

    optiontools::RadioGroup* regulator_;
    optiontools::RadioGroup* voltage_;
};
