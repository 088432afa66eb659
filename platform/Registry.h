// Registry values kept as text files, one per hive:
//   HKCU  ${XDG_CONFIG_HOME:-~/.config}/Quorvane/registry.ini (under pkexec: the invoking user's)
//   HKLM  /etc/Quorvane/registry.ini
// FUSEWRIGHT_REGISTRY_DIR moves both: <dir>/user/registry.ini and <dir>/system/registry.ini.
// Each key is a section named by its path ("[SOFTWARE\Quorvane]"); a value is a line
// name=dword:XXXXXXXX or name="text". Key and value names compare without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// The file that holds a hive (after the environment override is applied).
std::string RegistryFile(Hive hive);

bool RegKeyExists(Hive hive, const std::string& key);
// Creates the key when missing; false when the file cannot be written.
bool RegCreateKey(Hive hive, const std::string& key);

std::optional<uint32_t> RegGetDword(Hive hive, const std::string& key, const std::string& name);
std::optional<std::string> RegGetString(Hive hive, const std::string& key, const std::string& name);
bool RegSetDword(Hive hive, const std::string& key, const std::string& name, uint32_t value);
bool RegSetString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
// True when the value is gone afterwards (also when it was not there); false when the file cannot
// be written.
bool RegDeleteValue(Hive hive, const std::string& key, const std::string& name);

}  // namespace platform
