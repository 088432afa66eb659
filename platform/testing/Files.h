// Whole-file helpers for tests: write a file, read it back as text or bytes, list a folder, read
// a file's permission bits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

// Replaces the file's content; a failure is a test failure.
void WriteFile(const std::string& path, const std::string& content);
// nullopt when the file cannot be opened.
std::optional<std::string> ReadFile(const std::string& path);
// Empty when the file cannot be opened.
std::vector<uint8_t> ReadBytes(const std::string& path);
// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);
// The names inside the process's private temporary folder, but the owner's mark: a command that
// leaves nothing behind leaves this empty.
std::vector<std::string> PrivateTempEntries();
// The permission bits of the path itself (not of a link's target); 0 when it is missing.
mode_t ModeOf(const std::string& path);

}  // namespace fwtest
