/*
 * Keeps a table of open devices in step with the agent's enumerated list, index for index, and
 * remembers one slot as the selected device. Since an enumeration can renumber the list, open
 * devices are set aside, matched by serial and moved to their new slots. Serial-based methods
 * resolve the text to an index and act on it under one hold of the device-list lock; methods
 * ending in Locked rely on the caller for that lock. The filter setters only store values, which
 * the next enumeration picks up. Enumerate, SetAccessCode and AgentControl create the agent when
 * it is needed.
 */
#include "device/MassStorageDeviceAgentWinBase.h"

#include <cassert>
#include <cstring>

#include "device/AccessCode.h"
#include "device/DeviceLog.h"
#include "device/QVUsbDeviceAgentWrapperThreadLock.h"
#include "device/ResultCodes.h"
#include "device/USBLibraryLoader.h"
#include "platform/base/AsciiCase.h"

using device::Log;
using device::LogText;

using base::EqualNoCase;

namespace {

constexpr int32_t kEnumerateNoDevices = QVUSB_NO_DEVICES;
// Checked at compile time because agent results are passed on unchanged, so callers can compare
// them with the device constant.
static_assert(device::kWriterGone == QVUSB_DEVICE_GONE, "the agent's code for a writer that is gone");

// Null stands for a missing info object as well as for a missing serial, so callers need only one
// test.
const char* SerialOf(I_QVUsbDeviceInfo* info) {
    return info ? info->GetSerialNumber() : nullptr;
}

// Copies a text into a fixed field: a shorter text with its terminator and NUL padding, a text of
// the field's size or longer as its first bytes without terminator.
void CopyToField(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, strnlen(text, size));
}

}  // namespace

C_MassStorageDeviceAgentWinBase::C_MassStorageDeviceAgentWinBase(const char* pszLibraryPath)
    : m_pAgent(nullptr),
      m_apDevices{},
      m_szVendor{},
      m_szProduct{},
      m_i32Selected(kNoneSelected),
      m_dwVidPidValid(0),
      m_wVid(0),
      m_wPid(0),
      m_wThird(0),
      m_szExtra{} {
    // The path goes to the shared loader and not into a member; the agent itself is created later,
    // on demand.
    C_USBLibraryLoader::Instance().SetLibraryPath(pszLibraryPath);
}

C_MassStorageDeviceAgentWinBase::~C_MassStorageDeviceAgentWinBase() {
    // The open devices came from the agent, so their references are given up before the agent's
    // own.
    ReleaseAllDevices();
    if (m_pAgent) {
        m_pAgent->Release();
        m_pAgent = nullptr;
    }
}

// Takes over the caller's reference: a later attach or the destructor releases it. Devices opened
// through the previous agent go first, as in the destructor.
void C_MassStorageDeviceAgentWinBase::AttachAgentForTesting(I_QVUsbDeviceAgent* pAgent) {
    ReleaseAllDevices();
    if (m_pAgent)
        m_pAgent->Release();
    m_pAgent = pAgent;
}

bool C_MassStorageDeviceAgentWinBase::IsListedIndexLocked(int32_t i32Index) {
    assert(C_QVUsbDeviceAgentWrapperThreadLock::IsHeldByCallingThread());
    // The agent can list more devices than the table has slots, so both limits apply. With 3
    // devices listed, index 3 is refused even if the table has a slot for it.
    return IsSlotIndex(i32Index) && i32Index < GetDeviceCount();
}

bool C_MassStorageDeviceAgentWinBase::Refresh(uint32_t dwFilterSecondValue, uint32_t dwDescriptorValue,
                                              uint32_t dwFilterFirstValue) {
    Log("=> C_MassStorageDeviceAgentWinBase::Refresh(), a = %u, b = %u, c = %u", dwFilterSecondValue,
        dwDescriptorValue, dwFilterFirstValue);
    int32_t i32RetVal = Enumerate(dwFilterSecondValue, dwDescriptorValue, dwFilterFirstValue);
    // An empty list is a valid outcome of a refresh, so the no-devices code counts as success.
    bool bOk = i32RetVal == 0 || i32RetVal == kEnumerateNoDevices;
    Log("<= C_MassStorageDeviceAgentWinBase::Refresh(), bRetVal = %d", bOk ? 1 : 0);
    return bOk;
}

int32_t C_MassStorageDeviceAgentWinBase::Enumerate(uint32_t dwFilterSecondValue, uint32_t dwDescriptorValue,
                                                   uint32_t dwFilterFirstValue) {
    Log("=> C_MassStorageDeviceAgentWinBase::Enumerate(), a = %u, b = %u, c = %u", dwFilterSecondValue,
        dwDescriptorValue, dwFilterFirstValue);
    int32_t i32RetVal = 0;
    // Declared before the lock and therefore destroyed after it: the exit line is written once the
    // lock is released.
    const device::ExitLog exitLog(
        [&] { Log("<= C_MassStorageDeviceAgentWinBase::Enumerate(), i32RetVal = 0x%08X", i32RetVal); });
    // Runs before the table is touched, so without an agent the open devices and the selection
    // stay as they were.
    if (!CreateAgent())
        return i32RetVal = device::kAgentNotCreated;

    C_QVUsbDeviceAgentWrapperThreadLock lock;

    // The references move into this local array and the table starts empty. From here on each
    // pointer must either return to a slot or be released, or its reference would be lost.
    I_QVUsbDevice* apAside[kMaxDevices];
    std::memcpy(apAside, m_apDevices, sizeof(apAside));
    std::memset(m_apDevices, 0, sizeof(m_apDevices));
    // The selection is given back only to a device that is found again; an index whose device
    // went away must not end up naming another writer.
    const int32_t i32OldSelected = m_i32Selected;
    m_i32Selected = kNoneSelected;

    S_UsbEnumDescriptor descriptor{};
    GetEnumFilter(&descriptor, dwFilterSecondValue, dwFilterFirstValue);
    descriptor.dwValue = dwDescriptorValue;
    i32RetVal = m_pAgent->Enumerate(&descriptor);

    if (i32RetVal != 0 && i32RetVal != kEnumerateNoDevices) {
        // The list is unknown now: the set-aside objects cannot be placed, so they are released.
        for (I_QVUsbDevice* pDevice : apAside) {
            if (pDevice)
                pDevice->Release();
        }
        return i32RetVal;
    }

    // The no-devices result comes through here as well: with a count of 0 no serial can match, and
    // the loop releases each set-aside object.
    const int32_t i32Count = m_pAgent->GetDeviceCount();
    for (int32_t i = 0; i < kMaxDevices; ++i) {
        I_QVUsbDevice* pDevice = apAside[i];
        if (!pDevice)
            continue;
        // The serial is the link between the old and the new list. If slot 0 held A and slot 1
        // held B, with B selected, and only B is listed now, A is released, B moves to slot 0 and
        // the selection becomes 0.
        const char* pszSerial = SerialOf(pDevice->GetDeviceInfo());
        int32_t j = -1;
        // A device without a serial skips the search, keeps j at -1 and is released below.
        for (int32_t k = 0; pszSerial && k < i32Count; ++k) {
            const char* pszListed = SerialOf(m_pAgent->GetDeviceInfo(k));
            // Case is ignored here, whereas FindDeviceIndexLocked compares exactly.
            if (pszListed && EqualNoCase(pszListed, pszSerial)) {
                j = k;
                break;
            }
        }
        // Also dropped: a new index beyond the table, or one already taken by an earlier object
        // (two open serials that differ only in case).
        if (IsSlotIndex(j) && !m_apDevices[j]) {
            m_apDevices[j] = pDevice;
            // The old selection is compared with the old slot i, but the new slot j is stored.
            if (i == i32OldSelected)
                m_i32Selected = j;
        } else {
            pDevice->Release();
        }
    }
    return i32RetVal;
}

int32_t C_MassStorageDeviceAgentWinBase::GetDeviceCount() {
    // The 0 without an agent makes the index checks of the callers fail before they reach
    // m_pAgent.
    return m_pAgent ? m_pAgent->GetDeviceCount() : 0;
}

const char* C_MassStorageDeviceAgentWinBase::GetDeviceSerial(int32_t i32Index) {
    // The bound is the agent's count and not the table size, so a listed device has a serial here
    // even when it is not open or has no slot.
    if (i32Index < 0 || i32Index >= GetDeviceCount())
        return nullptr;
    return SerialOf(m_pAgent->GetDeviceInfo(i32Index));
}

I_QVUsbDeviceInfo* C_MassStorageDeviceAgentWinBase::GetDeviceInfoByIndex(int32_t i32Index) {
    if (i32Index < 0 || i32Index >= GetDeviceCount())
        return nullptr;
    return m_pAgent->GetDeviceInfo(i32Index);
}

// Finds the info of a listed device, open or not; null when the serial is unknown.
I_QVUsbDeviceInfo* C_MassStorageDeviceAgentWinBase::GetDeviceInfo(const char* pszSerial) {
    Log("=> C_MassStorageDeviceAgentWinBase::GetDeviceInfo(), pszSerial = %s", LogText(pszSerial));
    I_QVUsbDeviceInfo* pInfo = nullptr;
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        // An index of 0 or more also proves that the agent exists, since without one the count is
        // 0 and the search returns -1.
        if (i32Index >= 0)
            pInfo = m_pAgent->GetDeviceInfo(i32Index);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::GetDeviceInfo(), pInfo = %p", static_cast<void*>(pInfo));
    return pInfo;
}

// The index is good only until the next enumeration, which may renumber the list. Methods that act
// on it at once use the Locked form inside their own lock instead.
int32_t C_MassStorageDeviceAgentWinBase::FindDeviceIndex(const char* pszSerial) {
    C_QVUsbDeviceAgentWrapperThreadLock lock;
    return FindDeviceIndexLocked(pszSerial);
}

// Searches the agent's list, not the table, so devices that are not open are found too. The first
// exact match wins; a null serial or an empty list gives -1.
int32_t C_MassStorageDeviceAgentWinBase::FindDeviceIndexLocked(const char* pszSerial) {
    assert(C_QVUsbDeviceAgentWrapperThreadLock::IsHeldByCallingThread());
    const int32_t i32Count = GetDeviceCount();
    if (!pszSerial || i32Count < 1)
        return -1;
    for (int32_t i = 0; i < i32Count; ++i) {
        const char* pszListed = SerialOf(m_pAgent->GetDeviceInfo(i));
        if (pszListed && std::strcmp(pszListed, pszSerial) == 0)
            return i;
    }
    return -1;
}

bool C_MassStorageDeviceAgentWinBase::OpenDeviceByIndex(int32_t i32Index) {
    C_QVUsbDeviceAgentWrapperThreadLock lock;
    return OpenDeviceByIndexLocked(i32Index);
}

// Makes the device the selected one and opens it only if its slot is empty, so a second open
// reuses the same object. A failed open changes neither the table nor the selection.
bool C_MassStorageDeviceAgentWinBase::OpenDeviceByIndexLocked(int32_t i32Index) {
    if (!IsListedIndexLocked(i32Index))
        return false;
    if (!m_apDevices[i32Index]) {
        I_QVUsbDevice* pDevice = nullptr;
        if (m_pAgent->OpenDevice(i32Index, 1, &pDevice) != 0 || !pDevice)
            return false;
        m_apDevices[i32Index] = pDevice;
    }
    m_i32Selected = i32Index;
    return true;
}

bool C_MassStorageDeviceAgentWinBase::OpenDevice(const char* pszSerial) {
    Log("=> C_MassStorageDeviceAgentWinBase::OpenDevice(), pszSerial = %s", LogText(pszSerial));
    bool bOk = false;
    {
        // One hold of the lock covers both steps, so the index found still names the same device
        // when it is opened.
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        if (i32Index != -1)
            bOk = OpenDeviceByIndexLocked(i32Index);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::OpenDevice(), bRetVal = %d", bOk ? 1 : 0);
    return bOk;
}

bool C_MassStorageDeviceAgentWinBase::CloseDeviceByIndex(int32_t i32Index) {
    C_QVUsbDeviceAgentWrapperThreadLock lock;
    return CloseDeviceByIndexLocked(i32Index);
}

// Succeeds for a listed device that is not open as well; false means only that the index is not
// listed or has no slot.
bool C_MassStorageDeviceAgentWinBase::CloseDeviceByIndexLocked(int32_t i32Index) {
    if (!IsListedIndexLocked(i32Index))
        return false;
    if (I_QVUsbDevice* pDevice = m_apDevices[i32Index]) {
        // Close has to come before Release, because the pointer must not be used once its
        // reference is given up. The slot is then cleared so that a later open creates a new
        // object.
        pDevice->Close();
        pDevice->Release();
        m_apDevices[i32Index] = nullptr;
    }
    // Otherwise the selection would go on naming a slot that no longer holds a device.
    if (m_i32Selected == i32Index)
        m_i32Selected = kNoneSelected;
    return true;
}

bool C_MassStorageDeviceAgentWinBase::CloseDevice(const char* pszSerial) {
    Log("=> C_MassStorageDeviceAgentWinBase::CloseDevice(), pszSerial = %s", LogText(pszSerial));
    bool bOk = false;
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        if (i32Index != -1)
            bOk = CloseDeviceByIndexLocked(i32Index);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::CloseDevice(), bRetVal = %d", bOk ? 1 : 0);
    return bOk;
}

bool C_MassStorageDeviceAgentWinBase::CloseSelectedDevice() {
    C_QVUsbDeviceAgentWrapperThreadLock lock;
    // The selection passes the same range check as an index from a caller.
    return CloseDeviceByIndexLocked(m_i32Selected);
}

void C_MassStorageDeviceAgentWinBase::ReleaseAllDevices() {
    Log("=> C_MassStorageDeviceAgentWinBase::ReleaseAllDevices()");
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        // The loop variable refers to the slot itself, so setting it to null clears the table.
        // Unlike the close methods, this one gives up the references without calling Close.
        for (I_QVUsbDevice*& pDevice : m_apDevices) {
            if (pDevice) {
                pDevice->Release();
                pDevice = nullptr;
            }
        }
        m_i32Selected = kNoneSelected;
    }
    Log("<= C_MassStorageDeviceAgentWinBase::ReleaseAllDevices()");
}

int32_t C_MassStorageDeviceAgentWinBase::GetPropertyABySerial(const char* pszSerial, uint32_t* pdwValue) {
    Log("=> C_MassStorageDeviceAgentWinBase::GetPropertyABySerial(), pszSerial = %s", LogText(pszSerial));
    int32_t i32RetVal;
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        // The indexed call runs with the lock held, so an override must take the lock only when
        // the calling thread does not have it yet.
        i32RetVal = i32Index == -1 ? device::kNoSuchDevice : GetPropertyAByIndex(i32Index, pdwValue);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::GetPropertyABySerial(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Works on the slot last opened, or on the one Enumerate moved that device to.
int32_t C_MassStorageDeviceAgentWinBase::GetPropertyA(uint32_t* pdwValue) {
    return GetPropertyAByIndex(m_i32Selected, pdwValue);
}

int32_t C_MassStorageDeviceAgentWinBase::GetPropertyBBySerial(const char* pszSerial, uint32_t* pdwValue) {
    Log("=> C_MassStorageDeviceAgentWinBase::GetPropertyBBySerial(), pszSerial = %s", LogText(pszSerial));
    int32_t i32RetVal;
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        // As with property A, the override is entered with the lock held.
        i32RetVal = i32Index == -1 ? device::kNoSuchDevice : GetPropertyBByIndex(i32Index, pdwValue);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::GetPropertyBBySerial(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_MassStorageDeviceAgentWinBase::GetPropertyB(uint32_t* pdwValue) {
    return GetPropertyBByIndex(m_i32Selected, pdwValue);
}

int32_t C_MassStorageDeviceAgentWinBase::DeviceOperationBySerial(const char* pszSerial) {
    Log("=> C_MassStorageDeviceAgentWinBase::DeviceOperationBySerial(), pszSerial = %s", LogText(pszSerial));
    int32_t i32RetVal;
    {
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        // An unlisted serial has its own code here, which keeps it apart from the kNoSuchDevice
        // that the indexed call gives for a listed device without an open object.
        i32RetVal = i32Index == -1 ? device::kSerialNotListed : DeviceOperationByIndex(i32Index);
    }
    Log("<= C_MassStorageDeviceAgentWinBase::DeviceOperationBySerial(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_MassStorageDeviceAgentWinBase::DeviceOperationByIndex(int32_t i32Index) {
    C_QVUsbDeviceAgentWrapperThreadLock lock(C_QVUsbDeviceAgentWrapperThreadLock::kUnlessHeld);
    // The agent is addressed by index, yet the operation also requires an open device in the slot.
    if (!IsSlotIndex(i32Index) || !m_apDevices[i32Index] || !m_pAgent)
        return device::kNoSuchDevice;
    return m_pAgent->DeviceOperation(i32Index);
}

// A null text empties its field. GetEnumFilter uses the pair only when both are filled, so
// clearing one of them switches this filter off for the next enumeration.
bool C_MassStorageDeviceAgentWinBase::SetVendorProduct(const char* pszVendor, const char* pszProduct) {
    Log("=> C_MassStorageDeviceAgentWinBase::SetVendorProduct(), pszVendor = %s, pszProduct = %s",
        LogText(pszVendor), LogText(pszProduct));
    CopyToField(m_szVendor, sizeof(m_szVendor), pszVendor);
    CopyToField(m_szProduct, sizeof(m_szProduct), pszProduct);
    Log("<= C_MassStorageDeviceAgentWinBase::SetVendorProduct(), bRetVal = 1");
    return true;
}

// Setting the flag turns the filter on whatever the values are, so three zeros are passed on as a
// filter too.
bool C_MassStorageDeviceAgentWinBase::SetVidPid(uint16_t wVid, uint16_t wPid, uint16_t wThird) {
    m_wVid = wVid;
    m_wPid = wPid;
    m_wThird = wThird;
    m_dwVidPidValid = 1;
    return true;
}

bool C_MassStorageDeviceAgentWinBase::SetExtraFilter(const char* pszExtra) {
    // The length must match exactly, which leaves room for the terminator. Null or any other
    // length is refused and the earlier text stays in force.
    if (!pszExtra || std::strlen(pszExtra) != sizeof(m_szExtra) - 1)
        return false;
    CopyToField(m_szExtra, sizeof(m_szExtra), pszExtra);
    return true;
}

bool C_MassStorageDeviceAgentWinBase::SetAccessCode(bool bUseCode) {
    // The code itself never reaches the log.
    Log("=> C_MassStorageDeviceAgentWinBase::SetAccessCode(), bUseCode = %d", bUseCode ? 1 : 0);
    bool bOk = false;
    // Unlike the filter texts, the code goes straight to the agent, so one must exist first; when
    // it cannot be created, the result is false.
    if (CreateAgent()) {
        // Held in a local string so that the pointer from c_str stays valid during the call.
        const std::string code = bUseCode ? device::AccessCode() : std::string();
        bOk = m_pAgent->SetAccessCode(code.c_str()) == 0;
    }
    Log("<= C_MassStorageDeviceAgentWinBase::SetAccessCode(), bRetVal = %d", bOk ? 1 : 0);
    return bOk;
}

// Hands back the agent's own result unchanged; kAgentNotCreated means that the control call was
// not made.
int32_t C_MassStorageDeviceAgentWinBase::AgentControl(uint32_t dwCode, uint32_t dwValue) {
    if (!CreateAgent())
        return device::kAgentNotCreated;
    return m_pAgent->Control(dwCode, dwValue);
}
