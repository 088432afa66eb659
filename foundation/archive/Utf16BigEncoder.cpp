/*
 * Supplies the big-endian UTF-16 mark from static storage, so the pointer outlives the encoder.
 */
#include "foundation/archive/Utf16BigEncoder.h"

namespace foundation {

const uint8_t* CUtf16BigEncoder::GetByteOrderMark(unsigned* length) const {
    static constexpr uint8_t kMark[] = {0xFE, 0xFF};
    *length = sizeof(kMark);
    return kMark;
}

}  // namespace foundation
