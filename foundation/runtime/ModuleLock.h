// The optional module lock count: a counter a host may install to learn whether
// objects are alive.
#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

// Installs the counter (not owned); null removes it. Returns the previous one.
std::atomic<int32_t>* InstallModuleLockCounter(std::atomic<int32_t>* counter);
// Increment / decrement the installed counter and return its new value; 1 while
// none is installed.
int32_t LockModule();
int32_t UnlockModule();

}  // namespace foundation
