// The process-wide last error word of the legacy road: the system error of a failed pass-through,
// or the ASPI status of a failed request. Written without a lock, as one thread drives the road.
#pragma once

#include <atomic>
#include <cstdint>

namespace device {

inline std::atomic<uint32_t> g_dwLegacyLastError{0};

}  // namespace device
