// The writer's state as a text file of key=value lines. Saving writes a new file and renames it
// over the old one, so a reader never sees half a state.
#pragma once

#include <string>

#include "emulator/WriterState.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

class StateFile {
public:
    // False when the file is missing or a known key holds a malformed value.
    static bool Load(const std::string& path, WriterState& state, std::string* error = nullptr);
    // With written, the new state file stays open and is handed over there once it is in place,
    // so that a caller keeping track of the file need not open it again.
    static bool Save(const std::string& path, const WriterState& state, std::string* error = nullptr,
                     base::ScopedFd* written = nullptr);
    // The text Save writes.
    static std::string Format(const WriterState& state);
};

}  // namespace emulator
