// The root interface of the foundation's COM-style objects and the result codes
// they share.
#pragma once

#include <cstdint>

#include "foundation/runtime/Guid.h"

namespace foundation {

// Results: 0 success; the top bit set means failure.
inline constexpr uint32_t kQVResultOk = 0;
inline constexpr uint32_t kQVResultNotImplemented = 0x80004001;
inline constexpr uint32_t kQVResultNoInterface = 0x80004002;
inline constexpr uint32_t kQVResultInvalidArg = 0x80070057;
inline constexpr uint32_t kQVResultFieldNotSet = 0xA0010001;
inline constexpr uint32_t kQVResultInterfaceMissing = 0xA0010013;
inline constexpr uint32_t kQVResultBufferTooSmall = 0xA0010014;
inline constexpr uint32_t kQVResultGuidTextTooLong = 0xA0010015;
inline constexpr uint32_t kQVResultNoLogSink = 0xA0010579;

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
