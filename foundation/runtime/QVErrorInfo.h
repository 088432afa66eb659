// The interface through which a caller reads the calling thread's error
// information.
#pragma once

#include <cstdint>

#include "foundation/runtime/Unknown.h"

namespace foundation {

// {F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA}
inline constexpr GUID IID_IQVErrorInfo{
    0xF028D0D2, 0xB848, 0x47C8, {0x9C, 0xB6, 0x1D, 0x77, 0xBC, 0xEA, 0xF3, 0xAA}};

// The texts come out by the text-out convention (CopyTextOut); a field never
// set gives 0xA0010001 and leaves the outputs untouched; a null output gives
// 0x80070057.
class IQVErrorInfo : public IUnknown {
public:
    virtual uint32_t GetDescription(char* buffer, uint32_t* length) = 0;  // 3
    virtual uint32_t GetSource(char* buffer, uint32_t* length) = 0;       // 4
    virtual uint32_t GetExtraText(char* buffer, uint32_t* length) = 0;    // 5
    virtual uint32_t GetCode(uint32_t* code) = 0;                         // 6
    virtual uint32_t GetClassID(GUID* id) = 0;                            // 7
    virtual ~IQVErrorInfo() = default;                                    // 8
};

}  // namespace foundation
