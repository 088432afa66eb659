// Runs the build's writer-emulator tool on an emulator root, for the tests of the emulator and of
// the libraries that reach emulated writers.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/RunProgram.h"

namespace emutest {

// writer-emulator --root <root> <args...>; output goes through files in scratch.
fwtest::ProcessResult RunTool(const std::string& root, std::vector<std::string> args,
                              const std::string& scratch);

}  // namespace emutest
