// Opens a writer by serial text for one operation and closes it again when the scope ends, on
// every return path: the open, work, close shape of the writer command layer.
#pragma once

#include "device/MassStorageDeviceAgentWinBase.h"

namespace device {

class OpenedDevice {
public:
    // Opens (and selects) the writer; test the guard before sending anything.
    OpenedDevice(C_MassStorageDeviceAgentWinBase& agent, const char* pszSerial)
        : m_agent(agent), m_pszSerial(pszSerial), m_bOpen(agent.OpenDevice(pszSerial)) {}
    ~OpenedDevice() { Close(); }
    OpenedDevice(const OpenedDevice&) = delete;
    OpenedDevice& operator=(const OpenedDevice&) = delete;

    explicit operator bool() const { return m_bOpen; }

    // Closes before the scope ends, for work that must follow with the writer closed (a read-back
    // opens it anew). Closing twice closes once.
    void Close() {
        if (m_bOpen) {
            m_bOpen = false;
            m_agent.CloseDevice(m_pszSerial);
        }
    }

private:
    C_MassStorageDeviceAgentWinBase& m_agent;
    const char* m_pszSerial;
    bool m_bOpen;
};

}  // namespace device
