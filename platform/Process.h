// Identity of the running process and thread.
#pragma once

#include <cstdint>

namespace platform {

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();  // the kernel thread id

// Tests pin the ids that log lines carry; 0 restores the real value.
void OverrideProcessIdForTesting(uint32_t pid);
void OverrideThreadIdForTesting(uint32_t tid);

}  // namespace platform
