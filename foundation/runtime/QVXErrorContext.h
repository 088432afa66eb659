// The error context: one per thread, holding the description of the thread's
// last failure.
#pragma once

#include <cstdint>

#include "foundation/common/CLString.h"
#include "foundation/runtime/Guid.h"
#include "foundation/runtime/QVXNoTrackObject.h"

namespace foundation {

struct QVX_ERROR_CONTEXT : public CQVXNoTrackObject {
    static constexpr uint32_t kDescriptionSet = 0x1;
    static constexpr uint32_t kSourceSet = 0x2;
    static constexpr uint32_t kExtraTextSet = 0x4;
    static constexpr uint32_t kCodeSet = 0x8;
    static constexpr uint32_t kClassIdSet = 0x10;
    static constexpr uint32_t kFrozen = 0x10000000;

    uint32_t dwFlags = 0;
    uint32_t dwFreezeDepth = 0;
    C_CLString strDescription;
    C_CLString strSource;
    C_CLString strExtraText;
    uint32_t dwCode = 0;
    GUID clsid;
    C_CLString strScratch;  // formatting helpers hand out pointers into it
    uint32_t dwNumber = 0;
    uint32_t dwSavedLastError = 0;
};

}  // namespace foundation
