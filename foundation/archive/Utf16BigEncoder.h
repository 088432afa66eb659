// The UTF-16 big-endian text encoder (mark FE FF). Its units are big-endian
// because the archive takes the value byte order from IsBigEndian.
#pragma once

#include "foundation/archive/Utf16Encoder.h"

namespace foundation {

class CUtf16BigEncoder : public CUtf16Encoder {
public:
    bool IsBigEndian() const override { return true; }
    const uint8_t* GetByteOrderMark(unsigned* length) const override;
};

}  // namespace foundation
