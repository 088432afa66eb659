// The exclusive lock on a writer folder (flock on <folder>/lock). Held for the whole of a command or
// a state change, so separate processes and threads see one writer and commands are atomic.
#pragma once

#include <functional>
#include <string>

#include "platform/base/ScopedFd.h"

namespace emulator {

class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() = default;  // closing the descriptor drops the flock
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits for the lock. With create, makes the lock file when missing. False when the folder or
    // its lock file does not exist.
    bool Acquire(const std::string& folder, bool create = false);
    // Plugging: makes the lock file in the new folder open as folder (through that descriptor,
    // never by its path; false where one is there already) and waits for it; beforeWait, when set,
    // runs just before the wait. Whether the folder is still the one at its name is the caller's
    // to check once it holds the lock.
    bool AcquireIn(int folder, const std::function<void()>& beforeWait = {});
    void Release();
    bool Held() const { return fd_.Valid(); }

private:
    base::ScopedFd fd_;
};

}  // namespace emulator
