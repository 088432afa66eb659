/*
 * Answers the writer operations' questions about one body by forwarding each call to a selected
 * body object. SelectBody must come first: it resolves the body pointer and refreshes the two
 * clock settings, which are copied into this object while the other body values are read live on
 * each call. Most accessors go through the Value helper, which calls the given body getter and
 * casts the result, or returns the fallback given beside it when the pointer is null. The adaptor
 * mode is a separate input that switches the VPP step indexes and the board id at call time.
 */
#include "engine/actions/WriterStatus.h"

#include "engine/base/EngineLog.h"

namespace {

using Body = C_WriterDaughterBoardInfo;

// The setting value of the first clock entry of the board whose clock equals the frequency.
bool FindClockSetting(const tagWriterBoardInfo& board, uint32_t frequency, uint16_t& setting) {
    // The scan stops at the first match, so when two entries share a clock the earlier one decides
    // the setting.
    for (int i = 0; i < board.clocks.GetCount(); ++i) {
        const tagWriterClockFreq* entry = board.clocks.GetAt(i);
        // Only an exact match counts: a frequency of 1000 does not pick an entry for 1001. Null
        // entries are skipped rather than ending the search.
        if (entry != nullptr && entry->clock == frequency) {
            setting = entry->setting;
            return true;
        }
    }
    // On this path the output argument has not been written, so the caller's previous value
    // stands.
    return false;
}

}  // namespace

C_WriterStatus::C_WriterStatus() = default;

// Only stores the list; no body is selected until SelectBody runs.
C_WriterStatus::C_WriterStatus(C_USBWriterInfo* writerInfo) : m_pWriterInfo(writerInfo) {}

C_WriterStatus::~C_WriterStatus() = default;

void C_WriterStatus::SelectBody(uint32_t index) {
    engine::Log("=> C_WriterStatus::SelectBody(), index = %u", index);
    // The index is recorded even when no body is found for it, so a non-null m_pBody, not the
    // index, tells whether a selection exists.
    m_i32BodyIndex = static_cast<int32_t>(index);
    m_pBody = m_pWriterInfo != nullptr ? m_pWriterInfo->GetDaughterBoard(m_i32BodyIndex) : nullptr;
    // The clock table comes from board 0 whatever body index was asked for.
    const tagWriterBoardInfo* board = m_pWriterInfo != nullptr ? m_pWriterInfo->GetBoard(0) : nullptr;
    if (m_pBody != nullptr && board != nullptr) {
        // The two lookups are independent and their results are not checked. Starting from 0xFFFF
        // for both, a default clock that matches an entry with setting 3 and a read clock that
        // matches none leave 0x0003 and 0xFFFF.
        FindClockSetting(*board, m_pBody->GetDefaultClockFreq(), m_wDefaultClockSetting);
        FindClockSetting(*board, m_pBody->GetReadClockFreq(), m_wReadClockSetting);
    }
    engine::Log("<= C_WriterStatus::SelectBody(), body = %s, clock settings = 0x%04X, 0x%04X",
                m_pBody != nullptr ? "selected" : "none", m_wDefaultClockSetting, m_wReadClockSetting);
}

// Replaces the value found by SelectBody and returns what was stored. It needs no body, and a
// later selection whose clock matches an entry overwrites it.
uint16_t C_WriterStatus::SetDefaultClockSetting(uint16_t setting) {
    return m_wDefaultClockSetting = setting;
}

uint16_t C_WriterStatus::SetReadClockSetting(uint16_t setting) {
    return m_wReadClockSetting = setting;
}

int32_t C_WriterStatus::GetAdaptorMode() {
    return static_cast<int32_t>(m_dwAdaptorMode);
}

uint16_t C_WriterStatus::GetDefaultClockSetting() {
    return m_wDefaultClockSetting;
}

uint16_t C_WriterStatus::GetReadClockSetting() {
    return m_wReadClockSetting;
}

// The -1 keeps a missing body distinct from step index 0.
int8_t C_WriterStatus::GetVDDStepIndex() {
    return Value<int8_t>(&Body::GetVDDStepIndex, -1);
}

// The mode is tested on each call, so changing it takes effect without selecting the body again.
// Any non-zero mode takes the adaptor value.
int8_t C_WriterStatus::GetVPPStepIndex() {
    return GetAdaptorMode() != 0 ? Value<int8_t>(&Body::GetVPPStepIndexFor1To8Adaptor, -1)
                                 : Value<int8_t>(&Body::GetVPPStepIndex, -1);
}

int8_t C_WriterStatus::GetReadVDDStepIndex() {
    return Value<int8_t>(&Body::GetReadVDDStepIndex, -1);
}

// Follows the same adaptor rule as GetVPPStepIndex, but with the body's read values.
int8_t C_WriterStatus::GetReadVPPStepIndex() {
    return GetAdaptorMode() != 0 ? Value<int8_t>(&Body::GetReadVPPStepIndexFor1To8Adaptor, -1)
                                 : Value<int8_t>(&Body::GetReadVPPStepIndex, -1);
}

int8_t C_WriterStatus::GetPageMode() {
    return Value<int8_t>(&Body::GetPageMode, -1);
}

int8_t C_WriterStatus::GetNormalMode() {
    return Value<int8_t>(&Body::GetNormalMode, -1);
}

int8_t C_WriterStatus::GetMCUSpecialMode() {
    return Value<int8_t>(&Body::GetMCUSpecialMode, -1);
}

int8_t C_WriterStatus::GetSPlusOTPMode() {
    return Value<int8_t>(&Body::GetSPlusOTPMode, -1);
}

int8_t C_WriterStatus::GetProgramWithVerify() {
    return Value<int8_t>(&Body::GetProgramWithVerify, -1);
}

// A signed view of the low byte of the value that GetReadOTPVPPOn returns whole: 0x0101 gives 1,
// while 0x00FF gives -1, the same answer as without a body.
int8_t C_WriterStatus::GetReadOTPVPPOnMode() {
    return m_pBody != nullptr ? static_cast<int8_t>(m_pBody->GetReadOTPVPPOn() & 0xFF) : -1;
}

int8_t C_WriterStatus::GetMemoryType() {
    return Value<int8_t>(&Body::GetMemoryType, -1);
}

int8_t C_WriterStatus::GetMTPProgramMode() {
    return Value<int8_t>(&Body::GetMTPProgramMode, -1);
}

uint32_t C_WriterStatus::GetSoftwareCtrlVDD() {
    return Value<uint32_t>(&Body::GetSoftwareCtrlVDD, 0);
}

uint16_t C_WriterStatus::GetWriteEndDelay() {
    return Value<uint16_t>(&Body::GetWriteEndDelay, 0);
}

uint16_t C_WriterStatus::GetReadEndDelay() {
    return Value<uint16_t>(&Body::GetReadEndDelay, 0);
}

uint16_t C_WriterStatus::GetSCKLowEn() {
    return Value<uint16_t>(&Body::GetSCKLowEn, 0);
}

uint8_t C_WriterStatus::GetMinimumFPGAVersion() {
    return Value<uint8_t>(&Body::GetMinimumFPGAVersion, 0);
}

// Falls back to -1, unlike the end delays, so a configured sleep of 0 stays distinguishable from
// no body.
int32_t C_WriterStatus::GetReadSleepTime() {
    return Value<int32_t>(&Body::GetReadSleepTime, -1);
}

int32_t C_WriterStatus::GetWriteSleepTime() {
    return Value<int32_t>(&Body::GetWriteSleepTime, -1);
}

uint32_t C_WriterStatus::GetQVInfoStartAddr() {
    return Value<uint32_t>(&Body::GetQVInfoStartAddr, 0);
}

uint32_t C_WriterStatus::GetQVInfoEndAddr() {
    return Value<uint32_t>(&Body::GetQVInfoEndAddr, 0);
}

uint8_t C_WriterStatus::GetDelayAfterReset() {
    return Value<uint8_t>(&Body::GetDelayAfterReset, 0);
}

uint8_t C_WriterStatus::GetDelayAfterEnterMode() {
    return Value<uint8_t>(&Body::GetDelayAfterEnterMode, 0);
}

uint8_t C_WriterStatus::GetWriterCMDAfterVDDVPPOn() {
    return Value<uint8_t>(&Body::GetWriterCMDAfterVDDVPPOn, 0);
}

uint8_t C_WriterStatus::GetVPPOnDelayAfterVDDOn() {
    return Value<uint8_t>(&Body::GetVPPOnDelayAfterVDDOn, 0);
}

uint8_t C_WriterStatus::GetEraseCount() {
    return Value<uint8_t>(&Body::GetEraseCount, 0);
}

uint8_t C_WriterStatus::GetFPGATimeout() {
    return Value<uint8_t>(&Body::GetFPGATimeout, 0);
}

uint8_t C_WriterStatus::GetRetryCount() {
    return Value<uint8_t>(&Body::GetRetryCount, 0);
}

uint32_t C_WriterStatus::GetSecurityCheckValue() {
    return Value<uint32_t>(&Body::GetSecurityCheckValue, 0);
}

uint32_t C_WriterStatus::GetReadOTPVPPOn() {
    return Value<uint32_t>(&Body::GetReadOTPVPPOn, 0);
}

uint32_t C_WriterStatus::GetSupportStandAlone() {
    return Value<uint32_t>(&Body::GetSupportStandAlone, 0);
}

uint32_t C_WriterStatus::GetSupportErase() {
    return Value<uint32_t>(&Body::GetSupportErase, 0);
}

uint32_t C_WriterStatus::GetSupportWriteBody() {
    return Value<uint32_t>(&Body::GetSupportWriteBody, 0);
}

uint32_t C_WriterStatus::GetNeedCheckBodyID() {
    return Value<uint32_t>(&Body::GetNeedCheckBodyID, 0);
}

uint32_t C_WriterStatus::GetSupportCheckIF() {
    return Value<uint32_t>(&Body::GetSupportCheckIF, 0);
}

uint32_t C_WriterStatus::GetSupportWriteSN() {
    return Value<uint32_t>(&Body::GetSupportWriteSN, 0);
}

uint32_t C_WriterStatus::GetNeedCheckBinTag() {
    return Value<uint32_t>(&Body::GetNeedCheckBinTag, 0);
}

uint32_t C_WriterStatus::GetSupportHDBFile() {
    return Value<uint32_t>(&Body::GetSupportHDBFile, 0);
}

uint32_t C_WriterStatus::GetSupportHDBFileOnly() {
    return Value<uint32_t>(&Body::GetSupportHDBFileOnly, 0);
}

uint32_t C_WriterStatus::GetSupportBitReverse() {
    return Value<uint32_t>(&Body::GetSupportBitReverse, 0);
}

// The spelling matches the body's getter and the virtual declaration, so a rename has to cover all
// of them.
uint32_t C_WriterStatus::GetDisaplyProgramAreaCheckSum() {
    return Value<uint32_t>(&Body::GetDisaplyProgramAreaCheckSum, 0);
}

uint32_t C_WriterStatus::GetDisableUpload() {
    return Value<uint32_t>(&Body::GetDisableUpload, 0);
}

uint16_t C_WriterStatus::GetBoardID() {
    // Tested before the adaptor mode, so without a body the answer is 0xFFFF even when the adaptor
    // is in use.
    if (m_pBody == nullptr) {
        return 0xFFFF;
    }
    return GetAdaptorMode() != 0 ? 512 : m_pBody->GetBoardID();
}

// Null, not an empty string, without a body, so callers must test it before using it as text.
const char* C_WriterStatus::GetDeviceName() {
    return m_pBody != nullptr ? m_pBody->GetDeviceNameText() : nullptr;
}

// The cast to a signed byte limits the usable range to 127; a body value of 200 would come out as
// -56.
int8_t C_WriterStatus::GetSupportICCount() {
    return Value<int8_t>(&Body::GetSupportICCount, -1);
}

int8_t C_WriterStatus::GetPowerPinCheck() {
    return Value<int8_t>(&Body::GetPowerPinCheck, -1);
}

uint32_t C_WriterStatus::GetMemorySize() {
    return Value<uint32_t>(&Body::GetMemorySize, 0);
}

uint32_t C_WriterStatus::GetCodeSize() {
    return Value<uint32_t>(&Body::GetCodeSize, 0);
}

uint32_t C_WriterStatus::GetSecurityEnable() {
    return Value<uint32_t>(&Body::GetSecurityEnable, 0);
}

// The fallback 0 looks the same as a real address 0; GetSelectedBody tells the two apart.
uint32_t C_WriterStatus::GetSecurityAddress() {
    return Value<uint32_t>(&Body::GetSecurityAddress, 0);
}

uint8_t C_WriterStatus::GetSecurityBitPos() {
    return Value<uint8_t>(&Body::GetSecurityBitPos, 0);
}

uint32_t C_WriterStatus::GetSupportUploadOnly() {
    return Value<uint32_t>(&Body::GetSupportUploadOnly, 0);
}

uint8_t C_WriterStatus::GetEraseCheckBodyID() {
    return Value<uint8_t>(&Body::GetEraseCheckBodyID, 0);
}

uint8_t C_WriterStatus::GetMTPSetVDDInFirmware() {
    return Value<uint8_t>(&Body::GetMTPSetVDDInFirmware, 0);
}

uint8_t C_WriterStatus::GetSupportWriteBodyCount() {
    return Value<uint8_t>(&Body::GetSupportWriteBodyCount, 0);
}

const TextList& C_WriterStatus::GetSupportBodyList() {
    // Static because the function returns a reference: the empty list must outlive the call, and
    // it is shared by all instances.
    static const TextList empty;
    return m_pBody != nullptr ? m_pBody->GetSupportBodyList() : empty;
}

uint8_t C_WriterStatus::GetSupportReadHDBFileFromOTP() {
    return Value<uint8_t>(&Body::GetSupportReadHDBFileFromOTP, 0);
}

uint8_t C_WriterStatus::GetMemoryTypeForToolUsed() {
    return Value<uint8_t>(&Body::GetMemoryTypeForToolUsed, 0);
}

uint32_t C_WriterStatus::GetForceCheckFPGAVersion() {
    return Value<uint32_t>(&Body::GetForceCheckFPGAVersion, 0);
}

uint8_t C_WriterStatus::GetShowWarningOverSupportICs() {
    return Value<uint8_t>(&Body::GetShowWarningOverSupportICs, 0);
}
