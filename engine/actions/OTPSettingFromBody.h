// The OTP setting block as the selected body asks for it: the one place that turns a body's
// writer settings into the 31 values of the legacy board's setting block, for the writer agent's
// two setting operations and for the actions that check one chip at a time.
#pragma once

#include <cstdint>

#include "device/OTPSettingBlock.h"
#include "engine/actions/WriterActionSetting.h"

namespace engine {

// The writer clock cycles an end delay of dwMicroseconds takes at dwClockFrequency Hz: the
// microseconds of one cycle in double precision, the quotient in single precision, truncated to
// its low 16 bits and rounded half up (3 us at 24 MHz: 72; 1 us at 1.5 MHz: 2). No clock gives 0.
uint16_t EndDelayCycles(uint32_t dwMicroseconds, uint32_t dwClockFrequency);

// Completes a block whose first 21 values (chip mask to write sleep time) are set: the eight
// timing and retry values of the body from the setting source, then the two trailing values
// (the first is stored at byte 218, the second is the copy flag).
S_OTPSetting CompleteOTPSetting(S_OTPSetting setting, I_WriterActionSetting& source, uint8_t byTrailing,
                                uint8_t byCopyFlag);

// The whole block from the body: the programming step indexes (bProgramForm) or the read ones,
// the clocks, modes and delays (end delays in cycles of the body's default and read clocks,
// which only a writer status knows; any other source gives 0 cycles), then CompleteOTPSetting.
S_OTPSetting OTPSettingFromBody(I_WriterActionSetting& source, uint16_t wSIEEnableBitMask,
                                uint16_t wSIESelect, bool bProgramForm, uint8_t byTrailing = 0,
                                uint8_t byCopyFlag = 0);

}  // namespace engine
