// What the main window's writer runs share: the retry parameters every writer call of a run
// passes, the engine's text of a process result as the result boxes show it, and the first piece
// of a body name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/FusewrightCommon.h"
#include "engine/process/ProcessErrorText.h"
#include "foundation/common/CLString.h"

namespace fusewright {

inline constexpr uint32_t kRunTimeOut = 3;
inline constexpr uint16_t kRunRetries = 20;
inline constexpr uint16_t kRunRetrySleep = 250;

inline C_CLString ProcessResultText(uint32_t code) {
    return ProcessErrorStringOf(code);
}

// The text up to the first separator ("ZT300A" of "ZT300A/ZT300B"): the name a body's description
// file, firmware and support-list entry bear; the whole text when it has none.
inline std::string FirstPiece(const C_CLString& text, const char* separator) {
    C_CLElementArray<C_CLString> pieces;
    CFusewrightCommon::Current().SplitString(text, separator, pieces);
    return pieces.GetCount() > 0 ? std::string(pieces.GetAt(0)) : std::string(text);
}

}  // namespace fusewright
