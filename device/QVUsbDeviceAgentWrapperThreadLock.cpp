#include "device/QVUsbDeviceAgentWrapperThreadLock.h"

C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock&
C_QVUsbDeviceAgentWrapperThreadLock::C_CriticalSectionLock::Instance() {
    // Allocated once and deliberately never freed: static destruction order cannot remove it.
    static C_CriticalSectionLock* section = new C_CriticalSectionLock;
    return *section;
}

C_QVUsbDeviceAgentWrapperThreadLock::C_QVUsbDeviceAgentWrapperThreadLock()
    : m_lock(C_CriticalSectionLock::Instance()) {
    m_lock.Enter();
}

C_QVUsbDeviceAgentWrapperThreadLock::~C_QVUsbDeviceAgentWrapperThreadLock() {
    m_lock.Leave();
}
