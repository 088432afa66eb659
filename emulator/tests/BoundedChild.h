// Work that must answer within bounds of time and memory: run in a child of the test, so that a
// reader that waits, or a buffer sized from what a file or a command claims, fails the test instead
// of hanging the suite or taking the machine's memory.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/Deadline.h"
#include "platform/testing/MemoryBound.h"

namespace emutest {

// Far more than any of the readers takes; one that waits for a fifo waits for ever.
inline constexpr unsigned kBoundSeconds = 60;
inline constexpr long kMemoryMegabytes = 1024;

// Runs body in a child of this process, which the bounds of time and memory end; 0 where it ended
// by itself.
inline int InBoundedChild(const std::function<void()>& body) {
    return fwtest::ExitCodeWithin(kBoundSeconds, [&] {
        if (!fwtest::BoundAddressSpaceGrowth(kMemoryMegabytes)) {
            ADD_FAILURE() << "no bound on the address space";
            return 1;
        }
        body();
        return 0;
    });
}

}  // namespace emutest
