// The writer's state as a text file of key=value lines. Saving writes a new file and renames it
// over the old one, so a reader never sees half a state.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/FolderFile.h"
#include "emulator/WriterState.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

// The state file's name in a writer's or a board's folder.
inline constexpr char kStateFileName[] = "state";

class StateFile {
public:
    // False when the file is missing, cannot be read or a known key holds a malformed value, with
    // the cause in error; missing, when given, says whether the file is known not to exist (the
    // one failure that means no state is there).
    static bool Load(const std::string& path, WriterState& state, std::string* error = nullptr,
                     bool* missing = nullptr);
    // The same for the state file of the writer's open folder.
    static bool Load(const Folder& folder, WriterState& state, std::string* error = nullptr,
                     bool* missing = nullptr);
    // With written, the new state file stays open and is handed over there once it is in place,
    // so that a caller keeping track of the file need not open it again.
    static bool Save(const std::string& path, const WriterState& state, std::string* error = nullptr,
                     base::ScopedFd* written = nullptr);
    static bool Save(const Folder& folder, const WriterState& state, std::string* error = nullptr,
                     base::ScopedFd* written = nullptr);
    // The text Save writes.
    static std::string Format(const WriterState& state);

private:
    static bool Load(const Folder& folder, const std::string& name, WriterState& state, std::string* error,
                     bool* missing);
};

// The most a state file holds: what Save writes takes a few kilobytes.
inline constexpr uint64_t kStateFileLimit = 64 * 1024;

// The whole text of a state file (a writer's or a board's), as Load above reads it, read only where
// it is a regular file of at most kStateFileLimit bytes (see FolderFile.h): false where it cannot be
// read, with "cannot read <path>: <the cause>" in error, and missing set where it does not exist.
bool ReadStateText(const std::string& path, std::string& text, std::string* error, bool* missing);
// The same for the file name of the open folder.
bool ReadStateText(const Folder& folder, const std::string& name, std::string& text, std::string* error,
                   bool* missing);
// Replaces a state file by the text: written beside it and renamed over it, so that a reader never
// sees half a state. False with "cannot write <path>: <the cause>" in error (a text larger than
// a reader takes too), and nothing of the attempt left; with written, the new file stays open and
// is handed over there.
bool WriteStateText(const std::string& path, const std::string& text, std::string* error,
                    base::ScopedFd* written = nullptr);
bool WriteStateText(const Folder& folder, const std::string& name, const std::string& text,
                    std::string* error, base::ScopedFd* written = nullptr);

}  // namespace emulator
