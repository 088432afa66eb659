// The gang helpers of the writer actions: the status word, the ID check on every chip, the quick
// range checks run by the writer and the checks of one chip at a time.
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "device/USBWriter.h"
#include "engine/actions/OTPSettingFromBody.h"
#include "engine/actions/WriterAction.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

namespace {

constexpr uint32_t kQuickPiece = 0x10000;
constexpr uint32_t kSector = 512;
constexpr uint8_t kOTPMemory = 3;
constexpr uint8_t kSectorsPerRead = 128;
constexpr uint16_t kWholeGang = 8;
constexpr uint32_t kGangChips = 8;

// A percent rounded to the nearest integer, held inside 32 bits (percents come from action lines).
int32_t RoundedPercent(float fPercent) {
    const double d = std::trunc(static_cast<double>(fPercent) + 0.5);
    if (!(d > std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return d < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(d) : std::numeric_limits<int32_t>::max();
}

}  // namespace

void C_WriterAction::AddFailedFromStatus(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // Word 2 of the status block (bytes 4-5); a failed read gives 0.
    pContext->AddFailedChips(pWriter->GetDeviceStatus(2));
}

bool C_WriterAction::GangHasFailed(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    AddFailedFromStatus(pWriter, pContext);
    return pContext->GetFailedMask() == pContext->GetChipMask();
}

int32_t C_WriterAction::CheckOnChips(C_USBWriter* pWriter, C_WriterActionContext* pContext, const uint8_t* pData,
                                     uint32_t dwLength, uint32_t dwAddress, uint8_t byByte6, uint8_t byByte12,
                                     uint32_t dwPercent) {
    engine::Log(" Check Buffer to OTP Address : [%04x]. ", dwAddress);
    engine::Log(" *** Start Check ROM Body ID 0 *** ");
    const int32_t r = pWriter->USB_WriteData(0xFD, 0x3A, pData, dwLength, dwAddress, byByte6, kSectorsPerCommand,
                                             true, true, byByte12, nullptr);
    engine::Log(" *** Start Check ROM Body ID 1 *** ");
    AddFailedFromStatus(pWriter, pContext);
    if (r == engine::kActionUserBreak) {
        return r;
    }
    if (r != 0 && GangHasFailed(pWriter, pContext)) {
        return r;
    }
    engine::Log(" *** Start Check ROM Body ID 2 *** ");
    if (pContext->SetProgress(static_cast<int32_t>(dwPercent)) != 0) {
        return engine::kActionUserBreak;
    }
    engine::Log(" *** End Check ROM Body ID *** ");
    return engine::kActionOk;
}

int32_t C_WriterAction::RunQuickRange(C_USBWriter* pWriter, C_WriterActionContext* pContext, uint32_t dwStart,
                                      uint32_t dwLength, uint32_t dwPercent, bool bGangRule,
                                      const RangePiece& piece) {
    float fCurrent = static_cast<float>(pContext->GetProgress());
    // Each whole piece moves the progress by its share of the way to the final percent; an empty
    // range has no pieces and no share to work out.
    const float fStep = dwLength == 0 ? 0.0f
                                      : (static_cast<float>(dwPercent) - fCurrent) * static_cast<float>(kQuickPiece) /
                                            static_cast<float>(dwLength);
    uint32_t dwAddress = dwStart;
    uint32_t dwRemaining = dwLength;
    while (dwRemaining > 0) {
        if (pContext->SetProgress(RoundedPercent(fCurrent)) != 0) {
            return engine::kActionUserBreak;
        }
        const uint32_t dwPiece = dwRemaining < kQuickPiece ? dwRemaining : kQuickPiece;
        const int32_t r = piece(dwAddress, dwPiece);
        if (r != 0 && (!bGangRule || GangHasFailed(pWriter, pContext))) {
            return r;
        }
        fCurrent += fStep;
        dwAddress += dwPiece;
        dwRemaining -= dwPiece;
    }
    const int32_t i32Answer = pContext->SetProgress(static_cast<int32_t>(dwPercent));
    // Once some chip has failed the run goes on with the others whatever the last answer was.
    if (bGangRule && pContext->GetFailedMask() != 0) {
        return engine::kActionOk;
    }
    return i32Answer != 0 ? engine::kActionUserBreak : engine::kActionOk;
}

int32_t C_WriterAction::CheckEachChip(C_USBWriter* pWriter, C_WriterActionContext* pContext, uint32_t dwStart,
                                      uint32_t dwLength, uint32_t dwPercent, const ChipCheck& check) {
    I_WriterActionSetting* pSetting = pContext->GetSetting();
    if (pSetting == nullptr) {
        return engine::kAgentNotInitialized;
    }
    // From the sector boundary below the start.
    const uint32_t dwAligned = dwStart / kSector * kSector;
    const uint32_t dwLead = dwStart - dwAligned;
    const uint64_t qwCount = uint64_t{dwLead} + dwLength;
    if (qwCount > UINT32_MAX) {
        return engine::kAgentInvalidParameter;
    }
    const uint32_t dwCount = static_cast<uint32_t>(qwCount);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[dwCount > 0 ? dwCount : 1]);
    if (!data) {
        return engine::kActionNoBuffer;
    }
    const uint32_t dwChipMask = pContext->GetChipMask();
    uint32_t dwFailed = 0;
    for (uint32_t i = 0; i < kGangChips; ++i) {
        const uint32_t dwBit = 1u << i;
        if (!(dwChipMask & dwBit)) {
            continue;
        }
        const S_OTPSetting one = engine::OTPSettingFromBody(*pSetting, static_cast<uint16_t>(dwBit),
                                                            static_cast<uint16_t>(i), false);
        bool bPassed = pWriter->OTPSetSetting(one) == 0;
        if (bPassed && dwCount > 0) {
            bPassed = pWriter->USB_ReadData(0xFD, 0x28, data.get(), dwCount, dwAligned, kOTPMemory,
                                            kSectorsPerRead, nullptr, false) == 0;
        }
        if (bPassed) {
            bPassed = check(data.get() + dwLead, dwLength);
        }
        if (!bPassed) {
            dwFailed |= dwBit;
        }
    }
    const S_OTPSetting gang =
        engine::OTPSettingFromBody(*pSetting, static_cast<uint16_t>(dwChipMask), kWholeGang, false);
    const int32_t r = pWriter->OTPSetSetting(gang);
    if (r != 0) {
        return r;
    }
    pContext->AddFailedChips(dwFailed);
    const int32_t i32Answer = pContext->SetProgress(static_cast<int32_t>(dwPercent));
    // Every chip of the gang failed: nothing is left to go on with.
    const uint32_t dwGang = dwChipMask & 0xFF;
    if (dwGang != 0 && (dwFailed & dwGang) == dwGang) {
        return engine::kActionAllChipsFailed;
    }
    return i32Answer != 0 ? engine::kActionUserBreak : engine::kActionOk;
}
