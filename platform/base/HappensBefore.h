// The order between two threads that a library keeps where ThreadSanitizer cannot see it: the
// system's Qt is not built with the sanitizer, so a call or an event that one thread posts through
// Qt's event queue and another thread runs looks unordered to it. What a thread did before
// HandOff(token) happens before what another thread does after TakeOver(token) with the same
// token, as the library guarantees. Outside a ThreadSanitizer build both do nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace base {

inline void HandOff([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace base
