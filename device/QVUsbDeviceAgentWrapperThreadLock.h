// The one process-wide lock over the device list of the USB device agent: enumeration, opening and
// closing devices, look-ups by serial text and the command-interface request. Transfers run
// outside it. The lock is not re-entrant; no locked operation calls another. The wrapper's helpers
// that need it end in "Locked" and assert that the calling thread holds it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/base/NeverDestroyed.h"

class C_QVUsbDeviceAgentWrapperThreadLock {
public:
    // The critical section itself. It is made on first use and never destroyed, so a wrapper that
    // is torn down late at exit still finds it.
    class C_CriticalSectionLock {
    public:
        static C_CriticalSectionLock& Instance();

        void Enter() {
            m_section.lock();
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        void Leave() {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            m_section.unlock();
        }
        // Only the holder writes its own id, and clears it before it leaves, so the answer is
        // exact for the calling thread whatever other threads do.
        bool IsHeldByCallingThread() const {
            return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
        }

    private:
        friend class base::NeverDestroyed<C_CriticalSectionLock>;
        C_CriticalSectionLock() = default;
        std::mutex m_section;
        std::atomic<std::thread::id> m_owner{};
    };

    // Whether a scope of the calling thread holds the lock now: what the "Locked" helpers assert.
    static bool IsHeldByCallingThread() { return C_CriticalSectionLock::Instance().IsHeldByCallingThread(); }

    // Enters the section for the lifetime of the scope object.
    C_QVUsbDeviceAgentWrapperThreadLock();
    // For the interface's by-index operations, which the by-serial operations call with the lock
    // held and other callers call without it: enters the section only when the calling thread does
    // not hold it yet.
    enum E_UnlessHeld { kUnlessHeld };
    explicit C_QVUsbDeviceAgentWrapperThreadLock(E_UnlessHeld);
    ~C_QVUsbDeviceAgentWrapperThreadLock();
    C_QVUsbDeviceAgentWrapperThreadLock(const C_QVUsbDeviceAgentWrapperThreadLock&) = delete;
    C_QVUsbDeviceAgentWrapperThreadLock& operator=(const C_QVUsbDeviceAgentWrapperThreadLock&) = delete;

private:
    C_CriticalSectionLock& m_lock;
    bool m_bEntered;
};
