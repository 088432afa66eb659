// A lock the owning thread may take again; each Lock needs its Unlock. An
// Unlock from a thread that does not own the lock does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace foundation {

class CRecursiveLock {
public:
    CRecursiveLock() = default;
    CRecursiveLock(const CRecursiveLock&) = delete;
    CRecursiveLock& operator=(const CRecursiveLock&) = delete;

    void Lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load() != self) {
            mutex_.lock();
            owner_.store(self);
        }
        count_.fetch_add(1);
    }

    void Unlock() {
        if (owner_.load() != std::this_thread::get_id()) {
            return;
        }
        if (count_.fetch_sub(1) == 1) {
            owner_.store(std::thread::id());
            mutex_.unlock();
        }
    }

    bool IsOwnedByCaller() const { return owner_.load() == std::this_thread::get_id(); }
    uint32_t RecursionCount() const { return count_.load(); }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<uint32_t> count_{0};
};

// Locks for its lifetime; a null lock makes it do nothing.
class CRecursiveLockGuard {
public:
    explicit CRecursiveLockGuard(CRecursiveLock* lock) : lock_(lock) {
        if (lock_ != nullptr) {
            lock_->Lock();
        }
    }
    ~CRecursiveLockGuard() {
        if (lock_ != nullptr) {
            lock_->Unlock();
        }
    }
    CRecursiveLockGuard(const CRecursiveLockGuard&) = delete;
    CRecursiveLockGuard& operator=(const CRecursiveLockGuard&) = delete;

private:
    CRecursiveLock* lock_ = nullptr;
};

}  // namespace foundation
