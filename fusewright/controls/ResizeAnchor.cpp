#include "fusewright/controls/ResizeAnchor.h"

namespace fusewright {
namespace {

// extra x share / 10000 on unsigned 32-bit values, quotient truncated, as the rule has always been
// worked out: an extra size below 0 (a dialog smaller than its minimum, which the minimum size
// keeps from happening) would wrap rather than move the control back.
int32_t Share(int32_t extra, uint32_t share) {
    return static_cast<int32_t>(static_cast<uint32_t>(extra) * share / 10000u);
}

// One axis: lo/hi the control's edges, o the registered ones.
void Axis(uint32_t anchor, uint32_t moveBits, uint32_t centreBits, uint32_t growBit, int32_t& lo, int32_t& hi,
          int32_t oLo, int32_t oHi, int32_t delta, int32_t extra, uint32_t moveShare, uint32_t sizeShare) {
    if ((anchor & moveBits) != 0) {
        lo += delta;
        hi += delta;
    }
    if ((anchor & centreBits) != 0 && (anchor & growBit) == 0) {
        lo = oLo + extra / 2;
        hi = oHi + extra / 2;
    }
    if ((anchor & growBit) != 0) {
        hi += delta;
    }
    if ((anchor & kAnchorProportional) != 0) {
        lo = oLo + Share(extra, moveShare);
        hi = oHi + Share(extra, moveShare) + Share(extra, sizeShare);
    }
}

}  // namespace

ResizeRect ApplyResizeAnchor(uint32_t anchor, ResizeRect current, const ResizeRect& registered, int32_t dx,
                             int32_t dy, int32_t W, int32_t H, const ResizeShares& shares) {
    Axis(anchor, kAnchorTopRight | kAnchorMiddleRight | kAnchorBottomRight,
         kAnchorTopCentre | kAnchorMiddleCentre | kAnchorBottomCentre, kAnchorGrowWidth, current.left,
         current.right, registered.left, registered.right, dx, W, shares.moveX, shares.width);
    Axis(anchor, kAnchorBottomLeft | kAnchorBottomCentre | kAnchorBottomRight,
         kAnchorMiddleLeft | kAnchorMiddleCentre | kAnchorMiddleRight, kAnchorGrowHeight, current.top,
         current.bottom, registered.top, registered.bottom, dy, H, shares.moveY, shares.height);
    return current;
}

}  // namespace fusewright
