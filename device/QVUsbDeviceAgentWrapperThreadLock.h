// The one process-wide lock over the device list of the USB device agent: enumeration, opening and
// closing devices, look-ups by serial text and the command-interface request. Transfers run
// outside it. The lock is not re-entrant; no locked operation calls another.
#pragma once

#include <mutex>

class C_QVUsbDeviceAgentWrapperThreadLock {
public:
    // The critical section itself. It is made on first use and never destroyed, so a wrapper that
    // is torn down late at exit still finds it.
    class C_CriticalSectionLock {
    public:
        static C_CriticalSectionLock& Instance();

        void Enter() { m_section.lock(); }
        void Leave() { m_section.unlock(); }

    private:
        C_CriticalSectionLock() = default;
        std::mutex m_section;
    };

    // Enters the section for the lifetime of the scope object.
    C_QVUsbDeviceAgentWrapperThreadLock();
    ~C_QVUsbDeviceAgentWrapperThreadLock();
    C_QVUsbDeviceAgentWrapperThreadLock(const C_QVUsbDeviceAgentWrapperThreadLock&) = delete;
    C_QVUsbDeviceAgentWrapperThreadLock& operator=(const C_QVUsbDeviceAgentWrapperThreadLock&) = delete;

private:
    C_CriticalSectionLock& m_lock;
};
