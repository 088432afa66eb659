// A function object whose copy a test can hold across a fork: set as a hook, it shows what a fork
// gives a child while another thread is copying the hook out of its slot (under the slot's lock).
//
//     fwtest::ArmHeldCopy();
//     std::thread taker([] { slot.Get()(); });  // its copy of the hook is held
//     ASSERT_TRUE(fwtest::WaitForHeldCopy());
//     fork() ...                                // the child takes the hook too
#pragma once

namespace fwtest {

// The next copy of a HeldCopy made in this process is held: it lasts until the process has
// forked, or 400 ms where the fork waits for the copy to end.
void ArmHeldCopy();
// Waits until an armed copy has begun (at most 30 s). False when none did.
bool WaitForHeldCopy();
// Holds the copy when one is armed; otherwise returns at once.
void HoldCopyIfArmed();
// After a held copy, waits until the process has forked (in the child too, returns at once): the
// thread that held the copy then does nothing while the fork is made, not even allocate memory,
// whose locks a sanitizer's allocator does not keep across a fork.
void WaitForForkAfterHeldCopy();

// Called with any arguments, it waits as WaitForForkAfterHeldCopy does and returns 0 (what a hook
// returns to let a step go on).
struct HeldCopy {
    HeldCopy() = default;
    HeldCopy(const HeldCopy&) { HoldCopyIfArmed(); }
    HeldCopy& operator=(const HeldCopy&) = default;
    template <typename... Args>
    int operator()(Args&&...) const {
        WaitForForkAfterHeldCopy();
        return 0;
    }
};

}  // namespace fwtest
