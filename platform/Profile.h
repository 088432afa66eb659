// INI profile files with the semantics of the Windows profile API: section and key names compare
// without regard to case, the first occurrence wins, values are trimmed and lose one pair of
// enclosing quotes, results are cut to the caller's buffer, ';' starts a comment line, a missing
// file gives the defaults, and writes update the file in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Copies the value (or the default) into buffer, cut to size - 1 characters and terminated.
// section == nullptr lists the section names, key == nullptr the keys of the section, each
// terminated, the list ended by an extra NUL. Returns the number of characters copied, not
// counting the terminator (size - 1 or size - 2 when the result was cut, as Windows does).
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* path);

// The value read as a decimal number with the Windows rules (optional sign, digits up to the
// first non-digit; a value without digits gives 0; digits beyond 32 bits wrap as on Windows); the
// default when the key is missing or its value is empty.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);

// key == nullptr deletes the section, value == nullptr deletes the key. Creates the file and the
// section when missing. Returns false when the file cannot be written, and refuses (false, nothing
// written) what could not be read back: a line end in the section, key or value, or a key that holds
// '=' or starts with ';' or '['.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Writes the keys of one section, in order, as as many WritePrivateProfileString calls would
// (the file ends byte for byte as theirs would), and saves the file once: a kill or a failure
// leaves the earlier file or the whole new one, never some keys new and the others old. Refuses
// all of them (false, nothing written) when any one would be refused alone.
struct ProfileKeyValue {
    std::string key;
    std::string value;
};
bool WritePrivateProfileKeys(const std::string& section, const std::vector<ProfileKeyValue>& values,
                             const std::string& path);

// Convenience over the buffer form for C++ callers: the whole value, not cut.
std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path);

// The value as the readers above see it (trimmed, one pair of quotes removed, not cut), or
// nothing when the file, the section or the key is missing. For callers that must tell a
// missing key from an empty value and must get their own default back unchanged.
std::optional<std::string> FindProfileValue(const std::string& section, const std::string& key,
                                            const std::string& path);

}  // namespace platform
