/*
 * Starts the emulator tool as a separate program, putting its path and root option before the
 * caller's arguments.
 */
#include "emulator/testing/EmulatorTool.h"

namespace emutest {

fwtest::ProcessResult RunTool(const std::string& root, std::vector<std::string> args,
                              const std::string& scratch) {
    args.insert(args.begin(), {fwtest::BinDir() + "/writer-emulator", "--root", root});
    return fwtest::RunProgram(args, scratch);
}

}  // namespace emutest
