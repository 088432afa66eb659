#include "platform/testing/HeldCopy.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/NeverDestroyed.h"

namespace fwtest {
namespace {

struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool copying = false;
    std::atomic<bool> held{false};    // a copy was held, and the fork it waited for may not be made
    std::atomic<bool> forked{false};  // since the last arming
};

// A fork handler reaches it until the process ends.
Held& TheHeld() {
    static base::NeverDestroyed<Held> held;
    return held.Get();
}

void ForkedInParent() {
    Held& held = TheHeld();
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.forked = true;
        held.changed.notify_all();
    }
    held.forked.notify_all();
}

// The child has no other thread, so it takes no lock.
void ForkedInChild() {
    TheHeld().forked = true;
}

}  // namespace

void ArmHeldCopy() {
    static std::once_flag registered;
    std::call_once(registered, [] { (void)pthread_atfork(nullptr, ForkedInParent, ForkedInChild); });
    Held& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.armed = true;
    held.copying = false;
    held.held = false;
    held.forked = false;
}

bool WaitForHeldCopy() {
    Held& held = TheHeld();
    std::unique_lock<std::mutex> lock(held.mutex);
    return held.changed.wait_for(lock, std::chrono::seconds(30), [&] { return held.copying; });
}

void HoldCopyIfArmed() {
    Held& held = TheHeld();
    std::unique_lock<std::mutex> lock(held.mutex);
    if (!held.armed)
        return;
    held.armed = false;
    held.copying = true;
    held.held = true;
    held.changed.notify_all();
    held.changed.wait_for(lock, std::chrono::milliseconds(400), [&] { return held.forked.load(); });
}

void WaitForForkAfterHeldCopy() {
    Held& held = TheHeld();
    if (held.held)
        held.forked.wait(false);
}

}  // namespace fwtest
