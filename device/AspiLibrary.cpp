/*
 * Carries SCSI commands and disk queries to an ASPI manager that a loader supplies. The
 * constructor tries to load it, and a later request tries again if that failed. Execute and
 * GetDiskInfo fill a request block, send it, wait a limited time for its status to leave
 * SS_PENDING and turn that status into a result code or a drive number. GetDriveUnit needs neither
 * the flag nor the manager: it asks the separate drive-map service.
 */
#include "device/AspiLibrary.h"

#include <cstring>
#include <vector>

#include "device/DeviceLog.h"
#include "device/LegacyLastError.h"
#include "device/LegacyPlatform.h"
#include "device/ResultCodes.h"
#include "platform/Clock.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/NeverDestroyed.h"

namespace device {

C_AspiLibrary::C_AspiLibrary() : C_AspiLibrary(LegacyPlatform().bAspi, Loader{}) {}

C_AspiLibrary::C_AspiLibrary(bool bAspiFlag, Loader loader, I_DriveMapService* pDriveMap)
    : m_dwAspiFlag(bAspiFlag ? 1 : 0), m_loader(std::move(loader)), m_pDriveMap(pDriveMap) {
    if (!m_dwAspiFlag || !Load()) {
        return;
    }
    const uint32_t dwInfo = m_library->GetASPI32SupportInfo();
    // Support info 0x0102 means status 1 (SS_COMP) and two adapters. With another status the count
    // stays 0, though the manager remains loaded.
    if (((dwInfo >> 8) & 0xFF) == SS_COMP) {
        m_dwAdapterCount = dwInfo & 0xFF;
    }
}

C_AspiLibrary::~C_AspiLibrary() {
    // m_pSend only borrows the manager that m_library owns, so it is cleared first.
    m_pSend = nullptr;
    m_library.reset();
}

// Keeps a manager already loaded; otherwise each call runs the loader again. An empty loader, as
// in the process-wide object, gives false.
bool C_AspiLibrary::Load() {
    if (!m_library && m_loader) {
        m_library = m_loader();
    }
    m_pSend = m_library.get();
    return m_pSend != nullptr;
}

uint16_t C_AspiLibrary::MapSense(const uint8_t* pSense, bool* pbKnown) {
    // Sense bytes 2, 12 and 13 form one key: 0x02, 0x3A and 0x00 give 0x023A00, which maps to
    // 0x8002. The mask drops the flag bits in the upper half of byte 2.
    const uint32_t dwKey =
        uint32_t{static_cast<uint8_t>(pSense[2] & 0x0F)} << 16 | uint32_t{pSense[12]} << 8 | pSense[13];
    struct Entry {
        uint32_t dwKey;
        uint16_t wCode;
    };
    static constexpr Entry kMap[] = {
        {0x000000, 0x8001}, {0x023A00, 0x8002}, {0x052000, 0x8003}, {0x052400, 0x8004},
        {0x062800, 0x8005}, {0x072700, 0x8007}, {0x0FFFFF, 0x8008},
    };
    for (const Entry& e : kMap) {
        if (e.dwKey == dwKey) {
            *pbKnown = true;
            return e.wCode;
        }
    }
    *pbKnown = false;
    return static_cast<uint16_t>(kSenseUnknown);
}

uint16_t C_AspiLibrary::Execute(uint32_t dwAspiAddress, const uint8_t* pCdb, uint8_t byCdbLength,
                                uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length, uint32_t dwTimeout,
                                uint32_t* pdwSenseKey) {
    // Tested before Load, so a cleared flag never runs the loader and gives a different result
    // from a missing manager.
    if (!m_dwAspiFlag) {
        return kMsPassThroughFailed;
    }
    if (!m_pSend && !Load()) {
        return kMsNoDevice;
    }
    // The limit of 16 is the size of CDBByte, which the copy below relies on.
    if (i32Length < 0 || (i32Length > 0 && pBuffer == nullptr) || byCdbLength > 16) {
        return kMsInvalidParameter;
    }
    const uint32_t dwLength = static_cast<uint32_t>(i32Length);
    C_AspiEvent event;
    // The extra byte keeps the vector non-empty, so a command without data still passes a real
    // pointer.
    std::vector<uint8_t> work(dwLength + 1, 0);
    if (byDirection == 1 && dwLength > 0) {
        std::memcpy(work.data(), pBuffer, dwLength);
    }
    SRB_ExecSCSICmd srb;
    srb.SRB_HaId = static_cast<uint8_t>(dwAspiAddress >> 16);
    srb.SRB_Target = static_cast<uint8_t>(dwAspiAddress >> 8);
    srb.SRB_Lun = static_cast<uint8_t>(dwAspiAddress);
    // Direction 0 reads; other values go out as writes, but only 1 has copied the caller's bytes,
    // so the rest send zeros.
    srb.SRB_Flags = static_cast<uint8_t>((byDirection == 0 ? SRB_DIR_IN : SRB_DIR_OUT) | SRB_EVENT_NOTIFY);
    srb.SRB_BufLen = dwLength;
    srb.SRB_BufPointer = work.data();
    srb.SRB_SenseLen = 14;
    srb.SRB_CDBLen = byCdbLength;
    srb.SRB_PostProc = &event;
    std::memcpy(srb.CDBByte, pCdb, byCdbLength);
    m_pSend->SendASPI32Command(srb);
    if (srb.SRB_Status == SS_PENDING) {
        // One timeout unit is 20000 ms, so 3 waits up to a minute. The status, not the wait's
        // return value, decides the result.
        event.Wait(dwTimeout * 20000);
    }

    const uint8_t byStatus = srb.SRB_Status;
    uint16_t wResult = kMsPassThroughFailed;
    switch (byStatus) {
        case SS_PENDING:
            g_dwLegacyLastError = 0;
            wResult = kMsRequestPending;
            break;
        case SS_COMP:
            // The caller's buffer is written only here, so a failed read leaves it unchanged.
            if (byDirection == 0 && dwLength > 0) {
                std::memcpy(pBuffer, work.data(), dwLength);
            }
            wResult = kMsOk;
            break;
        case SS_ERR:
            if (srb.SRB_TargStat == kTargetCheckCondition) {
                bool bKnown = false;
                // A sense key outside the map still becomes the return value, as kSenseUnknown,
                // but *pdwSenseKey is not written.
                wResult = MapSense(srb.SenseArea, &bKnown);
                if (bKnown && pdwSenseKey) {
                    *pdwSenseKey = wResult;
                }
            } else {
                wResult = kMsNoDevice;
            }
            break;
        case SS_INVALID_HA:
        case SS_NO_DEVICE:
            wResult = kMsNoDevice;
            break;
        default:
            // Aborted, refused and busy requests alike: the status is kept for the caller.
            g_dwLegacyLastError = byStatus;
            wResult = kMsPassThroughFailed;
            break;
    }
    // A request the manager still holds must not outlive its buffer and event.
    if (byStatus == SS_PENDING) {
        Log("C_AspiLibrary::Execute(), request to 0x%06X still pending", dwAspiAddress);
    }
    return wResult;
}

uint8_t C_AspiLibrary::GetDiskInfo(uint32_t dwAspiAddress) {
    if (!m_dwAspiFlag || (!m_pSend && !Load())) {
        return 0xFF;
    }
    SRB_GetDiskInfo srb;
    srb.SRB_HaId = static_cast<uint8_t>(dwAspiAddress >> 16);
    srb.SRB_Target = static_cast<uint8_t>(dwAspiAddress >> 8);
    srb.SRB_Lun = static_cast<uint8_t>(dwAspiAddress);
    m_pSend->SendASPI32Command(srb);
    // This request block has no event field, so its status is polled: at most 1000 sleeps of 10
    // ms, about ten seconds.
    for (int i = 0; i < 1000 && srb.SRB_Status == SS_PENDING; ++i) {
        platform::Sleep(10);
    }
    const uint8_t byDrive = srb.SRB_Status == SS_COMP ? srb.SRB_Int13HDriveInfo : 0xFF;
    Log("HIL[0x%06X]==>HDIndex[0x%02X]!!", dwAspiAddress, byDrive);
    return byDrive;
}

bool C_AspiLibrary::GetDriveUnit(char cDriveLetter, uint8_t* pbyUnit) {
    if (m_pDriveMap == nullptr || pbyUnit == nullptr) {
        return false;
    }
    const char cLetter = base::AsciiLower(cDriveLetter);
    if (cLetter < 'a' || cLetter > 'z') {
        return false;
    }
    // Drive numbers count from 1: 'C' and 'c' both give 3.
    const uint8_t byDriveNumber = static_cast<uint8_t>(cLetter - 'a' + 1);
    uint8_t abBuffer[16] = {};
    bool bCarry = false;
    bool bOk = false;
    // Only a failed query is repeated, up to three times; one that succeeds with carry set ends
    // the loop.
    for (int i = 0; i < 3 && !bOk; ++i) {
        std::memset(abBuffer, 0, sizeof abBuffer);
        abBuffer[0] = sizeof abBuffer;
        bOk = m_pDriveMap->QueryDriveMap(byDriveNumber, 0x48, abBuffer, &bCarry);
    }
    // Three failures or a refusal lead to a single try with category 0x08, from a fresh buffer
    // whose first byte again holds its size.
    if (!bOk || bCarry) {
        std::memset(abBuffer, 0, sizeof abBuffer);
        abBuffer[0] = sizeof abBuffer;
        bCarry = false;
        bOk = m_pDriveMap->QueryDriveMap(byDriveNumber, 0x08, abBuffer, &bCarry) && !bCarry;
    }
    // Every false return comes before the write to *pbyUnit, so the caller's value survives a
    // failure.
    if (!bOk || abBuffer[3] == 0xFF) {
        return false;
    }
    *pbyUnit = abBuffer[3];
    return true;
}

C_AspiLibrary& TheAspiLibrary() {
    // Built on the first call, which is when the platform's flag is read.
    static base::NeverDestroyed<C_AspiLibrary> library;  // lives to the end of the process
    return library.Get();
}

}  // namespace device
