#include "device/SCSICPApp.h"

#include <cstring>

#include "device/AccessCode.h"
#include "device/DeviceLog.h"
#include "device/LegacyLastError.h"
#include "device/LegacyPlatform.h"
#include "device/ResultCodes.h"
#include "device/SCSIDevice.h"
#include "foundation/common/CLString.h"
#include "platform/base/NeverDestroyed.h"

using device::Log;
using device::LogText;

namespace {

// A board's text as the tagged list carries it: printable characters only, and no '<' that could
// open a tag of its own.
std::string ListText(const char* pszText) {
    std::string text(pszText);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '<') {
            c = '_';
        }
    }
    return text;
}

std::string Bounded(const uint8_t* p, uint32_t length, uint32_t most) {
    std::string text;
    if (p == nullptr) {
        return text;
    }
    for (uint32_t i = 0; i < length && i < most && p[i] != 0; ++i) {
        text.push_back(static_cast<char>(p[i]));
    }
    return text;
}

}  // namespace

CSCSICPApp::CSCSICPApp() {
    InitInstance();
}

CSCSICPApp::~CSCSICPApp() = default;

void CSCSICPApp::InitInstance() {
    const device::S_LegacyPlatform platform = device::LegacyPlatform();
    m_dwVersionCode = platform.dwVersionCode;
    m_dwWin98Me = platform.bWin98Me ? 1 : 0;
}

void CSCSICPApp::ResetForTesting() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_dwTimeout = 20;
    m_dwAuthorizeType = m_dwTableType = m_dwInternalMode = m_dwDeviceType = 0;
    m_strProductFilter = "USB-MSDC_DISK_A";
    m_strVendorFilter = "QUORVAN";
    m_bNotifyPending = false;
    m_dwLastDriveMask = 0;
    m_lists.Clear();
}

void CSCSICPApp::SetScsiAccessForTesting(std::optional<platform::scsi::ScsiAccess> access) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_accessOverride = std::move(access);
}

device::S_LegacyContext CSCSICPApp::Context() const {
    device::S_LegacyContext context;
    context.access = m_accessOverride ? *m_accessOverride : platform::scsi::ScsiAccessForEnvironment();
    context.dwTimeout = m_dwTimeout;
    context.dwAuthorizeType = m_dwAuthorizeType;
    context.dwTableType = m_dwTableType;
    context.dwInternalMode = m_dwInternalMode;
    context.vendor = m_strVendorFilter;
    context.product = m_strProductFilter;
    return context;
}

uint32_t CSCSICPApp::SetPassword(const char* pszAccessCode) {
    // The code itself is never logged.
    Log("=> CSCSICPApp::SetPassword()");
    const std::string code = device::AccessCode();
    const bool bEqual = pszAccessCode != nullptr && code == pszAccessCode;
    uint32_t dwRetVal = device::kMsWrongAccessCode;
    if (bEqual) {
        m_dwInternalMode = 1;
        m_bNotifyPending = true;
        m_dwLastDriveMask = 0;
        dwRetVal = device::kMsOk;
    } else {
        m_dwInternalMode = 0;
    }
    Log("<= CSCSICPApp::SetPassword(), dwRetVal = %u", dwRetVal);
    return dwRetVal;
}

void CSCSICPApp::SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength,
                                        const uint8_t* pProduct, uint32_t dwProductLength) {
    m_strVendorFilter = Bounded(pVendor, dwVendorLength, 8);
    m_strProductFilter = Bounded(pProduct, dwProductLength, 16);
    Log("=> CSCSICPApp::SetVendorProductFilter(), vendor = %s, product = %s", m_strVendorFilter.c_str(),
        m_strProductFilter.c_str());
}

std::string CSCSICPApp::DeviceListText() const {
    std::string text;
    int i = 0;
    for (const S_QVDriveGroup& group : m_lists.m_listQVGroupLetter) {
        char szDrive[S_QVDriveGroup::kLetterSlots + 1] = {};
        std::memcpy(szDrive, group.abyDriveLetters, S_QVDriveGroup::kLetterSlots);
        const uint32_t dwReserved = group.dwGroup > 0 ? group.dwGroup - 1 : group.dwGroup;
        C_CLString block;
        block.Format(
            "<QVdevice%d><QVvid>%s</QVvid><QVpid>%s</QVpid><QVsn>%s</QVsn><QVdrive>%s</QVdrive><QVreserved>%d"
            "</QVreserved><QVchipversion>%s</QVchipversion></QVdevice%d>",
            i, ListText(group.szVendor).c_str(), ListText(group.szProduct).c_str(),
            ListText(group.szDeviceString).c_str(), ListText(szDrive).c_str(), static_cast<int>(dwReserved),
            "", i);
        text += block.GetString();
        ++i;
    }
    return text;
}

uint32_t CSCSICPApp::GetDeviceList(char* pszBuffer, uint32_t* pdwSize) {
    Log("=> CSCSICPApp::GetDeviceList(), pszBuffer = %p", static_cast<void*>(pszBuffer));
    std::string text;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lists.Clear();
        bool bChanged = false;
        m_lists.RefreshDeviceList(Context(), &bChanged);
        text = DeviceListText();
    }
    uint32_t dwRetVal = device::kMsOk;
    if (text.empty()) {
        dwRetVal = device::kMsNoDevice;
    } else if (pdwSize == nullptr) {
        dwRetVal = device::kMsBufferTooSmall;
    } else if (pszBuffer == nullptr || *pdwSize < text.size() + 1) {
        *pdwSize = static_cast<uint32_t>(text.size() + 1);
        dwRetVal = device::kMsBufferTooSmall;
    } else {
        std::memcpy(pszBuffer, text.c_str(), text.size() + 1);
    }
    Log("<= CSCSICPApp::GetDeviceList(), dwRetVal = %u", dwRetVal);
    return dwRetVal;
}

uint32_t CSCSICPApp::WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                                       uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length,
                                       uint32_t* pdwError) {
    if (pszDeviceString == nullptr || pCdb == nullptr) {
        return device::kMsInvalidParameter;
    }
    device::S_LegacyContext context;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        context = Context();
    }
    C_SCSIDevice scsi(context);
    scsi.OpenQVDevice(pszDeviceString, context.dwTimeout);
    uint32_t dwRetVal = device::kMsNoDevice;
    if (scsi.OpenUnit(byUnitIndex)) {
        dwRetVal =
            scsi.SendCommand(pCdb, 16, byDirection, pBuffer, i32Length, context.dwTimeout, byUnitIndex);
        if ((dwRetVal == device::kMsPassThroughFailed || dwRetVal == device::kMsRequestPending) && pdwError) {
            *pdwError = device::g_dwLegacyLastError;
        }
    }
    Log("QVAPI_WriteReservedArea return(%u)", dwRetVal);
    return dwRetVal;
}

uint32_t CSCSICPApp::SetCommandTimeout(uint32_t dwSeconds) {
    m_dwTimeout = dwSeconds;
    return m_dwTimeout;
}

uint32_t CSCSICPApp::SetTableType(uint32_t dwType) {
    if (dwType > 1) {
        return device::kMsBadTableType;
    }
    m_dwTableType = dwType;
    m_bNotifyPending = true;
    m_dwLastDriveMask = 0;
    return device::kMsOk;
}

uint32_t CSCSICPApp::SetAuthorizeType(uint32_t dwType) {
    if (dwType > 1) {
        return device::kMsBadAuthorizeType;
    }
    m_dwAuthorizeType = dwType;
    m_bNotifyPending = true;
    m_dwLastDriveMask = 0;
    return device::kMsOk;
}

// Only the device-interface road exists here; drive-letter mode (1), where a character read from
// the board would choose a drive, is refused like any other unknown value.
uint32_t CSCSICPApp::SetDeviceType(uint32_t dwType) {
    if (dwType != 0) {
        return device::kMsBadDeviceType;
    }
    m_dwDeviceType = dwType;
    m_bNotifyPending = true;
    m_dwLastDriveMask = 0;
    return device::kMsOk;
}

CSCSICPApp& TheSCSICPApp() {
    static base::NeverDestroyed<CSCSICPApp> app;  // lives to the end of the process
    return app.Get();
}

namespace device {

uint32_t SetPassword(const char* pszAccessCode) {
    return TheSCSICPApp().SetPassword(pszAccessCode);
}
void SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength, const uint8_t* pProduct,
                            uint32_t dwProductLength) {
    TheSCSICPApp().SetVendorProductFilter(pVendor, dwVendorLength, pProduct, dwProductLength);
}
uint32_t GetDeviceList(char* pszBuffer, uint32_t* pdwSize) {
    return TheSCSICPApp().GetDeviceList(pszBuffer, pdwSize);
}
uint32_t QVAPI_WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                                 uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length,
                                 uint32_t* pdwError) {
    return TheSCSICPApp().WriteReservedArea(pszDeviceString, pCdb, byUnitIndex, byDirection, pBuffer,
                                            i32Length, pdwError);
}
uint32_t SetCommandTimeout(uint32_t dwSeconds) {
    return TheSCSICPApp().SetCommandTimeout(dwSeconds);
}
uint32_t SetTableType(uint32_t dwType) {
    return TheSCSICPApp().SetTableType(dwType);
}
uint32_t SetAuthorizeType(uint32_t dwType) {
    return TheSCSICPApp().SetAuthorizeType(dwType);
}
uint32_t SetDeviceType(uint32_t dwType) {
    return TheSCSICPApp().SetDeviceType(dwType);
}

}  // namespace device
