// A place in the code where a test may have a function of its own called. The function is set and
// taken under a mutex and called outside it, so that a hook may reach the same place again (a
// hook of a save that saves, of an unplug that unplugs). Where no hook is set, taking it takes no
// lock: the place costs the programs nothing.
//
// A process that forks while another of its threads holds the mutex (inside Set, or copying the
// hook in Get) would give a child whose mutex stays held for ever. A slot that a forking process
// uses is kept across forks: its owner registers fork handlers that hold the mutex across the fork
// (HoldForFork before it, ReleaseAfterFork after it on both sides), taken in the order in which
// the owner's code takes its locks, and keeps the slot for the life of the process (fork handlers
// cannot be unregistered). It registers them once, while the program (or the library holding the
// slot) loads, which no child repeats: registered at a first use, they could be split by another
// thread's fork from the record that they were, and the child, repeating the use it saw
// unfinished, would register them again (its next fork then taking the mutex twice). ForkSafeSlot
// gives a slot with both, for an owner that takes it under no lock of its own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/base/NeverDestroyed.h"

namespace base {

template <typename Signature>
class HookSlot {
public:
    using Hook = std::function<Signature>;

    // An empty function removes the hook.
    void Set(Hook hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
        set_.store(static_cast<bool>(hook_), std::memory_order_release);
    }
    // A copy of the hook set now (empty when none is).
    Hook Get() const {
        if (!set_.load(std::memory_order_acquire))
            return Hook();
        std::lock_guard<std::mutex> lock(mutex_);
        return hook_;
    }

    // Calls the hook set now, if any, outside the lock; a result it gives is dropped.
    template <typename... Args>
    void CallIfSet(Args&&... args) const {
        if (const Hook hook = Get())
            hook(std::forward<Args>(args)...);
    }

    void HoldForFork() const { mutex_.lock(); }
    void ReleaseAfterFork() const { mutex_.unlock(); }

private:
    mutable std::mutex mutex_;
    Hook hook_;
    std::atomic<bool> set_{false};
};

namespace detail {

template <typename Tag, typename Signature>
HookSlot<Signature>& SlotStorage() {
    static NeverDestroyed<HookSlot<Signature>> slot;
    return slot.Get();
}

// The fork handlers of the slot of Tag. Their registration is a static member of a template, made
// where the program or the library that uses the slot is loaded.
template <typename Tag, typename Signature>
struct ForkHandlersOf {
    static void Hold() { SlotStorage<Tag, Signature>().HoldForFork(); }
    static void Release() { SlotStorage<Tag, Signature>().ReleaseAfterFork(); }
    static inline const bool registered =
        (SlotStorage<Tag, Signature>(), pthread_atfork(Hold, Release, Release) == 0);
};

}  // namespace detail

// The one slot of Tag (a type that names the place) for the life of the process, kept across forks
// by fork handlers registered while the program loads.
template <typename Tag, typename Signature>
HookSlot<Signature>& ForkSafeSlot() {
    // Naming the registration has it made for this slot.
    (void)detail::ForkHandlersOf<Tag, Signature>::registered;
    return detail::SlotStorage<Tag, Signature>();
}

}  // namespace base
