// The ten operation modes (A to J) a body can start in, each a preset of the actions a download
// runs, and which of them a body's switches allow: a preset that asks for an action the body
// cannot run (Erase on a body without erase, Secure on one without a fuse, the OSC trim without
// its frequency and tolerances) is not offered.
#pragma once

#include "engine/actions/WriterDaughterBoardInfo.h"

namespace engine {

// Each action 0 (off) or 1 (on); secure 2 means "when the program file asks for it".
struct OperationModePreset {
    int erase, blank, program, verify, secure, osc;
};

inline constexpr int kOperationModeCount = 10;

inline constexpr OperationModePreset kOperationModePresets[kOperationModeCount] = {
    {0, 0, 1, 1, 2, 0}, {0, 1, 1, 1, 2, 0}, {0, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 2, 0}, {1, 1, 1, 1, 1, 0},
    {0, 1, 1, 1, 2, 1}, {0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 1}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1},
};

// Whether mode (0 for A) is one of the presets and the body's switches allow it.
bool OperationModeAllowed(const C_WriterDaughterBoardInfo& body, int mode);

}  // namespace engine
