// The 0xF8 family: the identification probe, and the stepped long operations (chip erase, boot
// header, boot loader, on-line process) with their start, poll and finish steps.
#pragma once

#include <span>

#include "emulator/CommandSet.h"

namespace emulator {

std::span<const CommandHandler> StepCommandHandlers();

}  // namespace emulator
