// Storage for a process-wide object that must outlive static destruction: threads that are never
// joined, exit handlers and objects destroyed late may still use it. The object is built in place
// on first use (as a function-local static) and its destructor never runs.
//
//     Clock& RealClockInstance() {
//         static base::NeverDestroyed<RealClock> clock;
//         return clock.Get();
//     }
//
// A class with a private constructor befriends base::NeverDestroyed<itself>.
#pragma once

#include <new>
#include <utility>

namespace base {

template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    ~NeverDestroyed() = default;  // deliberately leaves the object alive
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T* operator->() { return &Get(); }
    T& operator*() { return Get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace base
