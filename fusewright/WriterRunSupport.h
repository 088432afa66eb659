// What the main window's writer runs share: the retry parameters every writer call of a run
// passes, and the engine's text of a process result as the result boxes show it.
#pragma once

#include <cstdint>

#include "engine/ProcessErrorText.h"
#include "foundation/common/CLString.h"

namespace fusewright {

inline constexpr uint32_t kRunTimeOut = 3;
inline constexpr uint16_t kRunRetries = 20;
inline constexpr uint16_t kRunRetrySleep = 250;

inline C_CLString ProcessResultText(uint32_t code) {
    return ProcessErrorStringOf(code);
}

}  // namespace fusewright
