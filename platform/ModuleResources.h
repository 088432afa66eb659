// Byte resources of the running program. There are no resource sections here: a module registers
// its resources in-process (at start-up, or a test in its set-up) and the program's code finds them
// by id and type, as it would find a resource of its own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Registers the bytes under (id, type), replacing what that key held. Types compare without
// regard to the case of ASCII letters.
void RegisterModuleResource(uint32_t id, const std::string& type, std::vector<uint8_t> bytes);
void UnregisterModuleResource(uint32_t id, const std::string& type);
// A copy of the bytes; nothing when no resource is registered under the key.
std::optional<std::vector<uint8_t>> FindModuleResource(uint32_t id, const std::string& type);

}  // namespace platform
