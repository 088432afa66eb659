// The common part of the USB device-agent wrapper: the outside agent object, up to 32 opened
// device objects by enumeration index, the selected index and the enumeration filter. Everything
// that touches the device list runs under the process-wide lock: the public operations take it,
// and the helpers that need it end in "Locked" and assert that it is held.
#pragma once

#include <cstdint>

#include "device/MassStorageDeviceAgent.h"
#include "device/ResultCodes.h"
#include "outside/quorvusb/QVUsbApi.h"

class C_MassStorageDeviceAgentWinBase : public I_MassStorageDeviceAgent {
public:
    static constexpr int32_t kMaxDevices = 32;
    static constexpr int32_t kNoneSelected = -1;

    // Hands the library path (null: the library beside the program) to the process-wide loader.
    explicit C_MassStorageDeviceAgentWinBase(const char* pszLibraryPath = nullptr);
    C_MassStorageDeviceAgentWinBase(const C_MassStorageDeviceAgentWinBase&) = delete;
    C_MassStorageDeviceAgentWinBase& operator=(const C_MassStorageDeviceAgentWinBase&) = delete;

    int32_t GetPropertyABySerial(const char* pszSerial, uint32_t* pdwValue) override;
    int32_t GetPropertyA(uint32_t* pdwValue) override;
    int32_t GetPropertyBBySerial(const char* pszSerial, uint32_t* pdwValue) override;
    int32_t GetPropertyB(uint32_t* pdwValue) override;
    int32_t DeviceOperationBySerial(const char* pszSerial) override;
    // The by-index operations of the interface take the lock unless the calling thread holds it:
    // the by-serial ones call them with it held, other callers without.
    int32_t DeviceOperationByIndex(int32_t i32Index) override;

    // New virtual functions, in table order.
    // Releases every device object and the agent.
    virtual ~C_MassStorageDeviceAgentWinBase();
    // Enumerate(...); true when the agent answered 0 or 0x300 (no writer found).
    virtual bool Refresh(uint32_t dwFilterSecondValue, uint32_t dwDescriptorValue,
                         uint32_t dwFilterFirstValue);
    // Creates the outside agent object when there is none yet.
    virtual bool CreateAgent() = 0;
    // Fills the enumeration filter: its first word = dwFilterFirstValue, its second =
    // dwFilterSecondValue; the descriptor gets version 1 and the filter, its value stays unchanged.
    virtual void GetEnumFilter(S_UsbEnumDescriptor* pDescriptor, uint32_t dwFilterSecondValue,
                               uint32_t dwFilterFirstValue) = 0;

    // Asks the agent for the writers that pass the filter; device objects still listed (same serial
    // without regard to case) keep their object at their new index, the others are released.
    // 16 when the agent cannot be created, else the agent's result.
    int32_t Enumerate(uint32_t dwFilterSecondValue, uint32_t dwDescriptorValue, uint32_t dwFilterFirstValue);

    int32_t GetDeviceCount();
    // Serial text of a listed index; null outside the list.
    const char* GetDeviceSerial(int32_t i32Index);
    I_QVUsbDeviceInfo* GetDeviceInfoByIndex(int32_t i32Index);
    I_QVUsbDeviceInfo* GetDeviceInfo(const char* pszSerial);
    // First listed index whose serial equals the text exactly (case-sensitive); -1 when none.
    int32_t FindDeviceIndex(const char* pszSerial);

    // Opens (when not open yet) and selects a device.
    bool OpenDeviceByIndex(int32_t i32Index);
    bool OpenDevice(const char* pszSerial);
    bool CloseDeviceByIndex(int32_t i32Index);
    bool CloseDevice(const char* pszSerial);
    bool CloseSelectedDevice();
    void ReleaseAllDevices();

    // Enumeration filter settings.
    bool SetVendorProduct(const char* pszVendor, const char* pszProduct);
    bool SetVidPid(uint16_t wVid, uint16_t wPid, uint16_t wThird);
    bool SetExtraFilter(const char* pszExtra);
    // Unlocks the agent with the access code (bUseCode) or locks it with an empty text.
    bool SetAccessCode(bool bUseCode);
    // Forwards to the agent's two-argument control operation; 16 without agent.
    int32_t AgentControl(uint32_t dwCode, uint32_t dwValue);

    int32_t SelectedIndex() const { return m_i32Selected; }

    // Tests hand in an agent object instead of loading the library; the wrapper owns it from here
    // on and releases it in its destructor. Any agent held before is released first.
    void AttachAgentForTesting(I_QVUsbDeviceAgent* pAgent);

protected:
    static bool IsSlotIndex(int32_t i32Index) { return i32Index >= 0 && i32Index < kMaxDevices; }
    // FindDeviceIndex for a caller that holds the lock.
    int32_t FindDeviceIndexLocked(const char* pszSerial);

    I_QVUsbDeviceAgent* m_pAgent;
    I_QVUsbDevice* m_apDevices[kMaxDevices];
    char m_szVendor[32];
    char m_szProduct[32];
    int32_t m_i32Selected;
    uint32_t m_dwVidPidValid;
    uint16_t m_wVid;
    uint16_t m_wPid;
    uint16_t m_wThird;
    char m_szExtra[40];

private:
    // True for an index the agent lists that also fits the device table.
    bool IsListedIndexLocked(int32_t i32Index);
    bool OpenDeviceByIndexLocked(int32_t i32Index);
    bool CloseDeviceByIndexLocked(int32_t i32Index);
};
