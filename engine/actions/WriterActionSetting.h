// The per-body setting source through which the action engine and the writer agent read the
// values of the selected body: step indexes of the programming voltages, modes, delays, clock
// settings, retry and time-out counts. The slot order is that of the declarations.
#pragma once

#include <cstdint>

class I_WriterActionSetting {
public:
    virtual int32_t GetAdaptorMode() = 0;
    virtual uint16_t GetDefaultClockSetting() = 0;
    virtual uint16_t GetReadClockSetting() = 0;
    virtual int8_t GetVDDStepIndex() = 0;
    virtual int8_t GetVPPStepIndex() = 0;
    virtual int8_t GetReadVDDStepIndex() = 0;
    virtual int8_t GetReadVPPStepIndex() = 0;
    virtual int8_t GetPageMode() = 0;
    virtual int8_t GetNormalMode() = 0;
    virtual int8_t GetMCUSpecialMode() = 0;
    virtual int8_t GetSPlusOTPMode() = 0;
    virtual int8_t GetProgramWithVerify() = 0;
    virtual int8_t GetReadOTPVPPOnMode() = 0;
    virtual int8_t GetMemoryType() = 0;
    virtual int8_t GetMTPProgramMode() = 0;
    virtual uint32_t GetSoftwareCtrlVDD() = 0;
    virtual uint16_t GetWriteEndDelay() = 0;
    virtual uint16_t GetReadEndDelay() = 0;
    virtual uint16_t GetSCKLowEn() = 0;
    virtual uint8_t GetMinimumFPGAVersion() = 0;
    virtual int32_t GetReadSleepTime() = 0;
    virtual int32_t GetWriteSleepTime() = 0;
    virtual uint32_t GetQVInfoStartAddr() = 0;
    virtual uint32_t GetQVInfoEndAddr() = 0;
    virtual uint8_t GetDelayAfterReset() = 0;
    virtual uint8_t GetDelayAfterEnterMode() = 0;
    virtual uint8_t GetWriterCMDAfterVDDVPPOn() = 0;
    virtual uint8_t GetVPPOnDelayAfterVDDOn() = 0;
    virtual uint8_t GetEraseCount() = 0;
    virtual uint8_t GetFPGATimeout() = 0;
    virtual uint8_t GetRetryCount() = 0;
    virtual uint32_t GetSecurityCheckValue() = 0;

protected:
    ~I_WriterActionSetting() = default;
};
