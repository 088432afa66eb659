// The ZT100D page: pins of ports B and C.
#pragma once

#include "option_tools/zt100/ZT100PageWnd.h"

class CZT100DWnd : public CZT100PageWnd {
public:
    explicit CZT100DWnd(QWidget* parent) : CZT100PageWnd(parent, zt100::PageKind::D, 133) {
        PutValues(zt100::DefaultPage(zt100::PageKind::D));
    }
};
