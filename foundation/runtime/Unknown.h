// The root interface of the foundation's COM-style objects and the result codes
// they share.
#pragma once

#include <cstdint>

#include "foundation/runtime/Guid.h"
#include "foundation/runtime/ResultCodes.h"

namespace foundation {

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Slots 0 to 2 of every interface.
class IUnknown {
public:
    virtual uint32_t QueryInterface(const GUID& riid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

}  // namespace foundation
