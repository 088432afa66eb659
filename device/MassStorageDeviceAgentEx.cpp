/*
 * Turns a device index or a serial text into the command interface of an open device and sends
 * command blocks or property queries through it. It also creates the agent from the library's
 * factory and fills the filter record used for an enumeration. A device has to be opened through
 * the base class first, because an empty slot ends the look-up with kNoSuchDevice. Look-ups run
 * under the device-list lock; property reads stay inside it, while transfers follow once the lock
 * taken here is released.
 */
#include "device/MassStorageDeviceAgentEx.h"

#include <cassert>
#include <cstring>

#include "device/DeviceLog.h"
#include "device/QVUsbDeviceAgentWrapperThreadLock.h"
#include "device/ResultCodes.h"
#include "device/USBLibraryLoader.h"
#include "device/VendorCDB.h"

using device::Log;
using device::LogText;

namespace {

constexpr char kFactoryName[] = "QVAPI_CreateQVUsbDeviceAgent";
constexpr uint32_t kCommandInterfaceId = 1;

// Read by the agent during enumeration; filled under the device-list lock.
S_UsbDeviceFilter g_filter{};

}  // namespace

C_MassStorageDeviceAgentEx::C_MassStorageDeviceAgentEx(const char* pszLibraryPath)
    : C_MassStorageDeviceAgentWinBase(pszLibraryPath) {}

C_MassStorageDeviceAgentEx::~C_MassStorageDeviceAgentEx() = default;

const S_UsbDeviceFilter& C_MassStorageDeviceAgentEx::EnumFilter() {
    return g_filter;
}

bool C_MassStorageDeviceAgentEx::CreateAgent() {
    // An existing agent is kept, so callers can ask for one before each use. After a failure
    // m_pAgent is still null and the next call tries again.
    if (m_pAgent)
        return true;
    // The cast is unchecked: the function type has to match what the library exports under this
    // name.
    auto pfnCreate = reinterpret_cast<PFN_QVAPI_CreateQVUsbDeviceAgent>(
        C_USBLibraryLoader::Instance().GetProc(kFactoryName));
    if (!pfnCreate)
        return false;
    I_QVUsbDeviceAgent* pAgent = nullptr;
    const int32_t i32RetVal = pfnCreate(0, &pAgent);
    Log("C_MassStorageDeviceAgentEx::CreateAgent(), %s = 0x%08X", kFactoryName, i32RetVal);
    // A zero result without an object counts as a failure too, so m_pAgent is never set to null
    // here with a true result.
    if (i32RetVal != 0 || !pAgent)
        return false;
    m_pAgent = pAgent;
    return true;
}

// The second value comes before the first in the parameter list, as in Enumerate. Both are
// uint32_t, so a swap would compile unnoticed.
void C_MassStorageDeviceAgentEx::GetEnumFilter(S_UsbEnumDescriptor* pDescriptor, uint32_t dwFilterSecondValue,
                                               uint32_t dwFilterFirstValue) {
    // Start from an empty record so that nothing of an earlier enumeration stays in it.
    std::memset(&g_filter, 0, sizeof(g_filter));
    g_filter.dwFirstValue = dwFilterFirstValue;
    g_filter.dwSecondValue = dwFilterSecondValue;
    // Both texts are needed: with a vendor alone, the two fields stay zero and the valid flag
    // stays 0.
    if (m_szVendor[0] != '\0' && m_szProduct[0] != '\0') {
        // Copied at full width and not as a string, because a text that fills its field has no
        // terminator.
        std::memcpy(g_filter.szVendor, m_szVendor, sizeof(g_filter.szVendor));
        std::memcpy(g_filter.szProduct, m_szProduct, sizeof(g_filter.szProduct));
        g_filter.dwVendorProductValid = 1;
    }
    // The flag decides, not the numbers, so zero ids can be part of a filter.
    if (m_dwVidPidValid) {
        g_filter.wVid = m_wVid;
        g_filter.wPid = m_wPid;
        g_filter.wThird = m_wThird;
        g_filter.dwVidPidValid = 1;
    }
    // This field has no valid flag; when no extra text was set, zeros are copied.
    std::memcpy(g_filter.szExtra, m_szExtra, sizeof(g_filter.szExtra));
    if (pDescriptor) {
        pDescriptor->dwVersion = 1;
        pDescriptor->pFilter = &g_filter;
    }
}

// Resolves a slot to its command interface. The out pointer is nulled first, so a failed look-up
// does not leave an old interface in the caller's variable.
int32_t C_MassStorageDeviceAgentEx::GetCommandLocked(int32_t i32Index, I_QVUsbDeviceCommand** ppCommand) {
    assert(C_QVUsbDeviceAgentWrapperThreadLock::IsHeldByCallingThread());
    *ppCommand = nullptr;
    // The range test stands first because it guards the array access after it.
    if (!IsSlotIndex(i32Index) || !m_apDevices[i32Index])
        return device::kNoSuchDevice;
    I_QVUsbDeviceCommand* pCommand = nullptr;
    // Success without a pointer is treated like a refusal, so callers may use the interface after
    // a 0 result without testing it.
    if (m_apDevices[i32Index]->GetInterface(kCommandInterfaceId, &pCommand) != 0 || !pCommand)
        return device::kNoCommandInterface;
    *ppCommand = pCommand;
    return 0;
}

int32_t C_MassStorageDeviceAgentEx::Transfer(I_QVUsbDeviceCommand* pCommand, const uint8_t* cdb,
                                             bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                                             uint32_t dwTimeOut, uint32_t dwFlag) {
    // The size must not be negative: -1 would become 4294967295 here.
    const auto dwSize = static_cast<uint32_t>(i32DataSize);
    if (bIsWrite)
        return pCommand->DataOut(cdb, VendorCDB::kSize, pData, dwSize, dwTimeOut, dwFlag);
    return pCommand->DataIn(cdb, VendorCDB::kSize, pData, dwSize, dwTimeOut, dwFlag);
}

int32_t C_MassStorageDeviceAgentEx::PassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData,
                                                int32_t i32DataSize, uint32_t dwTimeOut, uint32_t dwFlag) {
    // The selection is only an index into the device table, so the look-up, its error codes and
    // the log lines are those of the indexed call.
    return PassThroughByIndex(m_i32Selected, cdb, bIsWrite, pData, i32DataSize, dwTimeOut, dwFlag);
}

int32_t C_MassStorageDeviceAgentEx::PassThroughByIndex(int32_t i32Index, const uint8_t* cdb, bool bIsWrite,
                                                       uint8_t* pData, int32_t i32DataSize,
                                                       uint32_t dwTimeOut, uint32_t dwFlag) {
    Log("=> C_MassStorageDeviceAgentEx::PassThroughByIndex(), i32Index = %d, bIsWrite = %d, i32DataSize = %d, dwTimeOut = %u",
        i32Index, bIsWrite ? 1 : 0, i32DataSize, dwTimeOut);
    I_QVUsbDeviceCommand* pCommand = nullptr;
    int32_t i32RetVal;
    {
        // kUnlessHeld lets a thread that already holds the lock call this method. In that case the
        // transfer below runs under the caller's lock; otherwise the lock ends with this scope,
        // before the transfer.
        C_QVUsbDeviceAgentWrapperThreadLock lock(C_QVUsbDeviceAgentWrapperThreadLock::kUnlessHeld);
        i32RetVal = GetCommandLocked(i32Index, &pCommand);
    }
    if (i32RetVal == 0)
        i32RetVal = Transfer(pCommand, cdb, bIsWrite, pData, i32DataSize, dwTimeOut, dwFlag);
    Log("<= C_MassStorageDeviceAgentEx::PassThroughByIndex(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_MassStorageDeviceAgentEx::PassThroughBySerial(const char* pszSerial, const uint8_t* cdb,
                                                        bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                                                        uint32_t dwTimeOut, uint32_t dwFlag) {
    Log("=> C_MassStorageDeviceAgentEx::PassThroughBySerial(), pszSerial = %s, bIsWrite = %d, i32DataSize = %d, dwTimeOut = %u",
        LogText(pszSerial), bIsWrite ? 1 : 0, i32DataSize, dwTimeOut);
    I_QVUsbDeviceCommand* pCommand = nullptr;
    int32_t i32RetVal;
    {
        // Index and interface are fetched under one hold of the lock, so an enumeration cannot
        // renumber the devices between the two steps.
        C_QVUsbDeviceAgentWrapperThreadLock lock;
        const int32_t i32Index = FindDeviceIndexLocked(pszSerial);
        i32RetVal = i32Index == -1 ? device::kNoSuchDevice : GetCommandLocked(i32Index, &pCommand);
    }
    // The transfer runs outside the lock so that a long one does not hold up enumeration.
    if (i32RetVal == 0)
        i32RetVal = Transfer(pCommand, cdb, bIsWrite, pData, i32DataSize, dwTimeOut, dwFlag);
    Log("<= C_MassStorageDeviceAgentEx::PassThroughBySerial(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Answers with the maximum transfer length of the device's command interface. GetPropertyABySerial
// calls this with the lock held, hence kUnlessHeld. The value is written on success only, and a
// null pdwValue is allowed.
int32_t C_MassStorageDeviceAgentEx::GetPropertyAByIndex(int32_t i32Index, uint32_t* pdwValue) {
    C_QVUsbDeviceAgentWrapperThreadLock lock(C_QVUsbDeviceAgentWrapperThreadLock::kUnlessHeld);
    I_QVUsbDeviceCommand* pCommand = nullptr;
    const int32_t i32RetVal = GetCommandLocked(i32Index, &pCommand);
    if (i32RetVal != 0)
        return i32RetVal;
    const uint32_t dwValue = pCommand->GetMaxTransferLength();
    if (pdwValue)
        *pdwValue = dwValue;
    return 0;
}

// Follows the same path as GetPropertyAByIndex, with the same lock and null rules, but answers
// with the logical unit count.
int32_t C_MassStorageDeviceAgentEx::GetPropertyBByIndex(int32_t i32Index, uint32_t* pdwValue) {
    C_QVUsbDeviceAgentWrapperThreadLock lock(C_QVUsbDeviceAgentWrapperThreadLock::kUnlessHeld);
    I_QVUsbDeviceCommand* pCommand = nullptr;
    const int32_t i32RetVal = GetCommandLocked(i32Index, &pCommand);
    if (i32RetVal != 0)
        return i32RetVal;
    const uint32_t dwValue = pCommand->GetLogicalUnitCount();
    if (pdwValue)
        *pdwValue = dwValue;
    return 0;
}
