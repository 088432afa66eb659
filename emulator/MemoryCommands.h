// The 0xFF family: memory read, write and block erase, jump, reset and boot-header parsing.
#pragma once

#include <span>

#include "emulator/CommandSet.h"

namespace emulator {

std::span<const CommandHandler> MemoryCommandHandlers();

}  // namespace emulator
