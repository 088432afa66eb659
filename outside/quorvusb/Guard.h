// Exceptions never leave the library: every entry point runs its body through Guard.
#pragma once

#include <exception>

namespace quorvusb {

template <typename F, typename R>
R Guard(F&& body, R onFailure) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

}  // namespace quorvusb
