// The 512-byte OTP setting block that configures a legacy writer board for a body (little-endian,
// zero except the fields below), and the values it is built from.
#pragma once

#include <cstddef>
#include <cstdint>

struct S_OTPSetting {
    uint16_t wSIEEnableBitMask = 0;
    uint8_t byVDDIndex = 0;
    uint8_t byVPPIndex = 0;
    uint8_t byNormalMode = 0;  // 1 stores 6, anything else 7
    uint16_t wClockFreqDivider = 0;
    uint16_t wSIESelect = 0;
    uint8_t byPageMode = 0;
    uint8_t byMCUSpecialMode = 0;
    uint8_t bySPlusOTPMode = 0;
    uint8_t byProgramWithVerify = 0;
    uint8_t byMemType = 0;
    uint16_t wReadSleepTime = 0;
    uint16_t wWriteSleepTime = 0;
    uint8_t byMTPProgramMode = 0;
    uint16_t wReadClockFreqDivider = 0;
    uint8_t byReadVDDIndex = 0;
    uint8_t byReadVPPIndex = 0;
    uint16_t wWriteEndDelay = 0;
    uint16_t wReadEndDelay = 0;
    uint16_t wClkLowEn = 0;
    uint8_t byReadVppOn = 0;  // not part of the block
    uint8_t byDelayAfterReset = 0;
    uint8_t byDelayAfterMode = 0;
    uint8_t byCommandAfterPowerOn = 0;
    uint8_t byVppOnDelay = 0;
    uint8_t byEraseCount = 0;
    uint8_t byFpgaTimeOut = 0;
    uint8_t byRetryCount = 0;
    uint16_t wSecurityCheckValue = 0;
    uint8_t byTrailingValue = 0;
    uint8_t byCopyFlag = 0;  // 1: the block is also written into the SD storage
};

inline constexpr size_t kOTPSettingBlockSize = 512;

void BuildOTPSettingBlock(const S_OTPSetting& setting, uint8_t abBlock[kOTPSettingBlockSize]);
