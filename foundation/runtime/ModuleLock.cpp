/*
 * Counts module locks in a counter that a host installs and may swap at run time.
 */
#include "foundation/runtime/ModuleLock.h"

namespace foundation {

namespace {
std::atomic<std::atomic<int32_t>*> g_moduleLockCounter{nullptr};
}  // namespace

std::atomic<int32_t>* InstallModuleLockCounter(std::atomic<int32_t>* counter) {
    return g_moduleLockCounter.exchange(counter);
}

int32_t LockModule() {
    // Loaded once, so the null test and the increment use the same pointer.
    std::atomic<int32_t>* counter = g_moduleLockCounter.load();
    return counter != nullptr ? counter->fetch_add(1) + 1 : 1;
}

int32_t UnlockModule() {
    std::atomic<int32_t>* counter = g_moduleLockCounter.load();
    return counter != nullptr ? counter->fetch_sub(1) - 1 : 1;
}

}  // namespace foundation
