/*
 * Builds the block by clearing the whole buffer and then storing each value at a fixed offset; the
 * stores do not overlap, so only the clearing has to come first.
 */
#include "device/OTPSettingBlock.h"

#include <cstring>

#include "platform/base/ByteOrder.h"

void BuildOTPSettingBlock(const S_OTPSetting& s, uint8_t abBlock[kOTPSettingBlockSize]) {
    std::memset(abBlock, 0, kOTPSettingBlockSize);
    // Low byte first: 0x1234 puts 0x34 at offset 0 and 0x12 at offset 1.
    base::StoreLe16(abBlock + 0, s.wSIEEnableBitMask);
    // Byte 7 stays zero, so offsets 6 and 7 together also read as this value in 16-bit
    // little-endian.
    abBlock[6] = s.byVDDIndex;
    abBlock[8] = s.byVPPIndex;
    abBlock[10] = s.byNormalMode == 1 ? 6 : 7;
    base::StoreLe16(abBlock + 12, s.wClockFreqDivider);
    base::StoreLe16(abBlock + 14, s.wSIESelect);
    abBlock[16] = s.byPageMode;
    abBlock[40] = s.byMCUSpecialMode;
    abBlock[42] = s.bySPlusOTPMode;
    abBlock[44] = s.byProgramWithVerify;
    abBlock[48] = s.byMemType;
    base::StoreLe16(abBlock + 64, s.wReadSleepTime);
    base::StoreLe16(abBlock + 66, s.wWriteSleepTime);
    base::StoreLe16(abBlock + 200, s.wSecurityCheckValue);
    abBlock[218] = s.byTrailingValue;
    abBlock[384] = s.byMTPProgramMode;
    // Fills offsets 386 and 387, so the next field can start no lower than 388.
    base::StoreLe16(abBlock + 386, s.wReadClockFreqDivider);
    abBlock[388] = s.byReadVDDIndex;
    abBlock[390] = s.byReadVPPIndex;
    base::StoreLe16(abBlock + 392, s.wWriteEndDelay);
    base::StoreLe16(abBlock + 394, s.wReadEndDelay);
    base::StoreLe16(abBlock + 396, s.wClkLowEn);
    abBlock[398] = s.byDelayAfterReset;
    abBlock[400] = s.byDelayAfterMode;
    abBlock[404] = s.byCommandAfterPowerOn;
    abBlock[406] = s.byVppOnDelay;
    abBlock[408] = s.byEraseCount;
    abBlock[410] = s.byFpgaTimeOut;
    abBlock[412] = s.byRetryCount;
    abBlock[414] = s.byCopyFlag;
}
