// Runs a scope as a program at another path: the program folder is that path's folder while the
// object lives, then the earlier path comes back.
#pragma once

#include <string>

#include "platform/Module.h"

namespace fwtest {

class ScopedProgramPath {
public:
    explicit ScopedProgramPath(const std::string& programPath) : previous_(platform::ProgramPath()) {
        platform::OverrideProgramPathForTesting(programPath);
    }
    ~ScopedProgramPath() { platform::OverrideProgramPathForTesting(previous_); }
    ScopedProgramPath(const ScopedProgramPath&) = delete;
    ScopedProgramPath& operator=(const ScopedProgramPath&) = delete;

private:
    std::string previous_;
};

}  // namespace fwtest
