// A place in the code where a test may have a function of its own called. The function is set and
// taken under a mutex and called outside it, so that a hook may reach the same place again (a
// hook of a save that saves, of an unplug that unplugs).
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace base {

template <typename Signature>
class HookSlot {
public:
    using Hook = std::function<Signature>;

    // An empty function removes the hook.
    void Set(Hook hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }
    // A copy of the hook set now (empty when none is).
    Hook Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return hook_;
    }

private:
    mutable std::mutex mutex_;
    Hook hook_;
};

}  // namespace base
