// Result codes of the writer engine: unsigned 32-bit process codes, 0 for success.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr uint32_t kProcessOk = 0;

// Reference data.
inline constexpr uint32_t kProcessBodyFileLoadFailed = 0xA000000C;  // "Fail to load body configuration file."

}  // namespace engine
