/*
 * Scope objects enter one shared section when made and leave it when destroyed; m_bEntered records
 * whether this scope did the entering.
 */
#include "device/QVUsbDeviceAgentWrapperThreadLock.h"

#include "platform/base/NeverDestroyed.h"

C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock&
C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock::Instance() {
    // Allocated once and deliberately never freed: static destruction order cannot remove it.
    static base::NeverDestroyed<C_CriticalSectionLock> section;
    return section.Get();
}

C_QVUsbDeviceAgentWrapperThreadLock::C_QVUsbDeviceAgentWrapperThreadLock()
    : m_lock(C_CriticalSectionLock::Instance()), m_bEntered(true) {
    m_lock.Enter();
}

// m_lock is declared before m_bEntered, so it is already bound when the second initializer uses
// it.
C_QVUsbDeviceAgentWrapperThreadLock::C_QVUsbDeviceAgentWrapperThreadLock(E_UnlessHeld)
    : m_lock(C_CriticalSectionLock::Instance()), m_bEntered(!m_lock.IsHeldByCallingThread()) {
    if (m_bEntered)
        m_lock.Enter();
}

C_QVUsbDeviceAgentWrapperThreadLock::~C_QVUsbDeviceAgentWrapperThreadLock() {
    // A nested scope leaves the section to the outer one that entered it.
    if (m_bEntered)
        m_lock.Leave();
}
