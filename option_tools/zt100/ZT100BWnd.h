// The page of ZT100B and ZT100E: pins, the LCD line of each pin used for the LCD (chosen only
// while the pin is), and the audio output.
#pragma once

#include "option_tools/zt100/ZT100PageWnd.h"

class CZT100BWnd : public CZT100PageWnd {
public:
    explicit CZT100BWnd(QWidget* parent);

    void TakeValues(zt100::PageValues& page) const override;
    void PutValues(const zt100::PageValues& page) override;

private:
    void UpdateLines();

    optiontools::RadioGroup* pwmDac_;
};
