// The pluggable sink of the levelled log. No component of the suite installs
// one.
#pragma once

#include <cstdint>

#include "foundation/runtime/Unknown.h"

namespace foundation {

class IQVLogSink : public IUnknown {
public:
    virtual uint32_t Reserved() = 0;  // 3, unused here
    virtual uint32_t WriteLog(uint32_t flags, uint32_t level,
                              const char* text) = 0;  // 4

protected:
    ~IQVLogSink() = default;
};

}  // namespace foundation
