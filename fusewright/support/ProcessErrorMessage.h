// The text the main program shows for a process result code: the engine's table, through its
// process-wide text object (one made for the call when none exists).
#pragma once

#include <cstdint>
#include <string>

#include "engine/process/ProcessErrorText.h"

namespace fusewright {

inline std::string ProcessErrorMessage(uint32_t code) {
    if (const C_ProcessErrorText* texts = C_ProcessErrorText::Instance()) {
        return std::string(texts->GetProcessErrorString(code));
    }
    return std::string(C_ProcessErrorText().GetProcessErrorString(code));
}

}  // namespace fusewright
