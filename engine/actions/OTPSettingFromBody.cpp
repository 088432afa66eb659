/*
 * Turns a body's writer settings into the values of an OTP setting block. OTPSettingFromBody looks
 * up the clock frequencies of the selected body, fills the first part of the block from the
 * source, and passes the block by value to CompleteOTPSetting for the rest. EndDelayCycles
 * converts the two end delays from microseconds to clock cycles on the way. Nothing is kept
 * between calls.
 */
#include "engine/actions/OTPSettingFromBody.h"

#include <cmath>

#include "engine/actions/WriterStatus.h"

namespace engine {

uint16_t EndDelayCycles(uint32_t dwMicroseconds, uint32_t dwClockFrequency) {
    if (dwClockFrequency == 0) {
        // Leaves before the division below; this is also how a source without a known clock ends
        // up with a delay of 0.
        return 0;
    }
    const double dCycleMicroseconds = 1000000.0 / static_cast<double>(dwClockFrequency);
    // Narrowing to single precision absorbs tiny errors of the double quotient, so a whole number
    // of cycles does not fall just below itself and lose one to the truncation.
    const float fCycles = static_cast<float>(static_cast<double>(dwMicroseconds) / dCycleMicroseconds);
    // At most 65535 us x 4294967295 Hz / 10^6: well inside 64 bits.
    const int64_t i64Whole = static_cast<int64_t>(std::trunc(static_cast<double>(fCycles)));
    // Only the low 16 bits are kept: 3000 us at 24 MHz is 72000 cycles, stored as 6464.
    uint16_t wCycles = static_cast<uint16_t>(i64Whole & 0xFFFF);
    // Compares with the unmasked whole part, so the fraction is judged correctly even when high
    // bits were dropped. 10 us at 1.25 MHz gives 12.5, whole part 12, result 13.
    if (static_cast<double>(fCycles) >= static_cast<double>(i64Whole) + 0.5) {
        ++wCycles;
    }
    return wCycles;
}

// Works on its own copy of the block, so fields not assigned here come back as the caller set
// them.
S_OTPSetting CompleteOTPSetting(S_OTPSetting setting, I_WriterActionSetting& source, uint8_t byTrailing,
                                uint8_t byCopyFlag) {
    setting.byDelayAfterReset = source.GetDelayAfterReset();
    setting.byDelayAfterMode = source.GetDelayAfterEnterMode();
    setting.byCommandAfterPowerOn = source.GetWriterCMDAfterVDDVPPOn();
    setting.byVppOnDelay = source.GetVPPOnDelayAfterVDDOn();
    setting.byEraseCount = source.GetEraseCount();
    setting.byFpgaTimeOut = source.GetFPGATimeout();
    setting.byRetryCount = source.GetRetryCount();
    setting.wSecurityCheckValue = static_cast<uint16_t>(source.GetSecurityCheckValue());
    setting.byTrailingValue = byTrailing;
    setting.byCopyFlag = byCopyFlag;
    return setting;
}

S_OTPSetting OTPSettingFromBody(I_WriterActionSetting& source, uint16_t wSIEEnableBitMask,
                                uint16_t wSIESelect, bool bProgramForm, uint8_t byTrailing,
                                uint8_t byCopyFlag) {
    uint32_t dwDefaultClock = 0;
    uint32_t dwReadClock = 0;
    // The pointer form of the cast gives null for another kind of source; then, or with no body
    // selected, both clocks stay 0.
    if (auto* pStatus = dynamic_cast<C_WriterStatus*>(&source); pStatus && pStatus->GetSelectedBody()) {
        dwDefaultClock = pStatus->GetSelectedBody()->GetDefaultClockFreq();
        dwReadClock = pStatus->GetSelectedBody()->GetReadClockFreq();
    }
    S_OTPSetting s;
    s.wSIEEnableBitMask = wSIEEnableBitMask;
    s.wSIESelect = wSIESelect;
    // The form changes only this pair of indexes; the separate read pair further down is filled
    // either way, so in the read form both pairs agree.
    s.byVDDIndex = static_cast<uint8_t>(bProgramForm ? source.GetVDDStepIndex() : source.GetReadVDDStepIndex());
    s.byVPPIndex = static_cast<uint8_t>(bProgramForm ? source.GetVPPStepIndex() : source.GetReadVPPStepIndex());
    s.wClockFreqDivider = source.GetDefaultClockSetting();
    s.byPageMode = static_cast<uint8_t>(source.GetPageMode());
    s.byNormalMode = static_cast<uint8_t>(source.GetNormalMode());
    s.byMCUSpecialMode = static_cast<uint8_t>(source.GetMCUSpecialMode());
    s.bySPlusOTPMode = static_cast<uint8_t>(source.GetSPlusOTPMode());
    s.byProgramWithVerify = static_cast<uint8_t>(source.GetProgramWithVerify());
    // The whole stored value goes to the command layer, which keeps only its low byte (and does
    // not put it into the block).
    if (auto* pStatus = dynamic_cast<C_WriterStatus*>(&source)) {
        s.byReadVppOn = static_cast<uint8_t>(pStatus->GetReadOTPVPPOn());
    } else {
        s.byReadVppOn = static_cast<uint8_t>(source.GetReadOTPVPPOnMode());
    }
    s.byMemType = static_cast<uint8_t>(source.GetMemoryType());
    s.byMTPProgramMode = static_cast<uint8_t>(source.GetMTPProgramMode());
    s.wReadClockFreqDivider = source.GetReadClockSetting();
    s.byReadVDDIndex = static_cast<uint8_t>(source.GetReadVDDStepIndex());
    s.byReadVPPIndex = static_cast<uint8_t>(source.GetReadVPPStepIndex());
    // Each delay is counted in the clock of its own direction: writing uses the default clock,
    // reading the read clock.
    s.wWriteEndDelay = EndDelayCycles(source.GetWriteEndDelay(), dwDefaultClock);
    s.wReadEndDelay = EndDelayCycles(source.GetReadEndDelay(), dwReadClock);
    s.wClkLowEn = source.GetSCKLowEn();
    s.wReadSleepTime = static_cast<uint16_t>(source.GetReadSleepTime());
    s.wWriteSleepTime = static_cast<uint16_t>(source.GetWriteSleepTime());
    return CompleteOTPSetting(s, source, byTrailing, byCopyFlag);
}

}  // namespace engine
