// The ZT100C page: pins of ports A, B and C.
#pragma once

#include "option_tools/zt100/ZT100PageWnd.h"

class CZT100CWnd : public CZT100PageWnd {
public:
    explicit CZT100CWnd(QWidget* parent) : CZT100PageWnd(parent, zt100::PageKind::C, 132) {
        PutValues(zt100::DefaultPage(zt100::PageKind::C));
    }
};
