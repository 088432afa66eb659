// What the main window's writer runs share: the retry parameters every writer call of a run
// passes, the erased image of a run with nothing to program, and the engine's text of a process
// result as the result boxes show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FusewrightAgent.h"
#include "engine/FusewrightCommon.h"
#include "engine/ProcessErrorText.h"
#include "foundation/common/CLString.h"
#include "platform/TempDir.h"

namespace fusewright {

inline constexpr uint32_t kRunTimeOut = 3;
inline constexpr uint16_t kRunRetries = 20;
inline constexpr uint16_t kRunRetrySleep = 250;

// An erased image of the size (every byte 0xFF), made in the private folder, becomes the agent's
// temporary program file for a run, with its byte sum as the checksum. Its path, or empty (and the
// agent unchanged) when it cannot be written.
inline std::string UseBlankImage(C_FusewrightAgent& agent, CFusewrightCommon& common, uint32_t size) {
    const std::vector<uint8_t> blank(size, 0xFF);
    const std::string path = platform::WriteTempFile("wmp", blank.data(), blank.size());
    if (!path.empty()) {
        uint32_t sum = 0;
        common.GetCheckSumByteBase(blank.data(), size, &sum);
        agent.SetBinFileCheckSum(sum);
        agent.SetTempFilePath(C_CLString(path));
        agent.SetTempBinFileCheckSum(sum);
    }
    return path;
}

inline C_CLString ProcessResultText(uint32_t code) {
    return C_ProcessErrorText::Instance() != nullptr
               ? C_ProcessErrorText::Instance()->GetProcessErrorString(code)
               : C_ProcessErrorText().GetProcessErrorString(code);
}

}  // namespace fusewright
