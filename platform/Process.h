// Identity of the running process and thread, and whether another process still runs.
#pragma once

#include <cstdint>

namespace platform {

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();  // the kernel thread id

// True when no process has the id; a process of another user, which may not be signalled, is one.
bool ProcessIsGone(uint32_t pid);

// Tests pin the ids that log lines carry; 0 restores the real value.
void OverrideProcessIdForTesting(uint32_t pid);
void OverrideThreadIdForTesting(uint32_t tid);

}  // namespace platform
