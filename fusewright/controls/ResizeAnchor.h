// How a registered control follows its resizable dialog: the anchor rule applied to one rectangle.
#pragma once

#include <cstdint>

namespace fusewright {

enum ResizeAnchor : uint32_t {
    kAnchorTopLeft = 0x001,       // keeps position and size
    kAnchorTopCentre = 0x002,     // centred horizontally
    kAnchorTopRight = 0x004,      // moves with the right edge
    kAnchorMiddleLeft = 0x008,    // centred vertically
    kAnchorMiddleCentre = 0x010,  // centred both ways
    kAnchorMiddleRight = 0x020,   // moves with the right edge, centred vertically
    kAnchorBottomLeft = 0x040,    // moves with the bottom edge
    kAnchorBottomCentre = 0x080,  // moves with the bottom edge, centred horizontally
    kAnchorBottomRight = 0x100,   // moves with the right and the bottom edge
    kAnchorGrowWidth = 0x200,     // grows with the width (no horizontal centring)
    kAnchorGrowHeight = 0x400,    // grows with the height (no vertical centring)
    kAnchorProportional = 0x800,  // position and size from the four shares
};

// Edges as the window system gives them: right and bottom lie just outside.
struct ResizeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ResizeRect&) const = default;
};

// Hundredths of a percent (10000 = 100.00 %) of the extra width or height.
struct ResizeShares {
    uint32_t moveX = 0, moveY = 0, width = 0, height = 0;
};

// The control's new rectangle: current is where it is now, registered where it was when it was
// registered; dx and dy are the change of the dialog's size since the last one handled, W and H how
// much larger the dialog is than its minimum. Moving, centring, growing and the proportional rule
// are applied in this order, so a later one overrides an earlier one.
ResizeRect ApplyResizeAnchor(uint32_t anchor, ResizeRect current, const ResizeRect& registered, int32_t dx,
                             int32_t dy, int32_t W, int32_t H, const ResizeShares& shares);

}  // namespace fusewright
