#include "device/QVUsbDeviceAgentWrapperThreadLock.h"

C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock&
C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock::Instance() {
    // Allocated once and deliberately never freed: static destruction order cannot remove it.
    static C_CriticalSectionLock* section = new C_CriticalSectionLock;
    return *section;
}

C_QVUsbDeviceAgentWrapperThreadLock::C_QVUsbDeviceAgentWrapperThreadLock()
    : m_lock(C_CriticalSectionLock::Instance()), m_bEntered(true) {
    m_lock.Enter();
}

C_QVUsbDeviceAgentWrapperThreadLock::C_QVUsbDeviceAgentWrapperThreadLock(E_UnlessHeld)
    : m_lock(C_CriticalSectionLock::Instance()), m_bEntered(!m_lock.IsHeldByCallingThread()) {
    if (m_bEntered)
        m_lock.Enter();
}

C_QVUsbDeviceAgentWrapperThreadLock::~C_QVUsbDeviceAgentWrapperThreadLock() {
    if (m_bEntered)
        m_lock.Leave();
}
