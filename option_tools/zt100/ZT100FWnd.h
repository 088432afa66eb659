// The ZT100F page: the body has no pin options.
#pragma once

#include "option_tools/zt100/ZT100PageWnd.h"

class CZT100FWnd : public CZT100PageWnd {
public:
    explicit CZT100FWnd(QWidget* parent) : CZT100PageWnd(parent, zt100::PageKind::F, 134) {
        PutValues(zt100::DefaultPage(zt100::PageKind::F));
    }
};
