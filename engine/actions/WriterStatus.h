// The per-body setting source of the writer engine: it points at one body description of a
// writer information list and hands out the values of that body that the writer operations need,
// with the clock settings of writer board 0 that match the body's clocks. While no body is
// selected every accessor answers a fixed value (-1 for the byte-sized step indexes and modes
// and the two sleep times, 0xFFFF for the board id, 0 or empty for the rest), so the agent and
// the actions can run before a selection. The status owns nothing: the writer information must
// outlive every selection made from it.
#pragma once

#include <cstdint>

#include "engine/actions/USBWriterInfo.h"
#include "engine/actions/WriterActionSetting.h"
#include "engine/actions/WriterDaughterBoardInfo.h"

class C_WriterStatus : public I_WriterActionSetting {
public:
    C_WriterStatus();
    explicit C_WriterStatus(C_USBWriterInfo* writerInfo);

    int32_t GetAdaptorMode() override;
    uint16_t GetDefaultClockSetting() override;
    uint16_t GetReadClockSetting() override;
    int8_t GetVDDStepIndex() override;
    int8_t GetVPPStepIndex() override;
    int8_t GetReadVDDStepIndex() override;
    int8_t GetReadVPPStepIndex() override;
    int8_t GetPageMode() override;
    int8_t GetNormalMode() override;
    int8_t GetMCUSpecialMode() override;
    int8_t GetSPlusOTPMode() override;
    int8_t GetProgramWithVerify() override;
    int8_t GetReadOTPVPPOnMode() override;
    int8_t GetMemoryType() override;
    int8_t GetMTPProgramMode() override;
    uint32_t GetSoftwareCtrlVDD() override;
    uint16_t GetWriteEndDelay() override;
    uint16_t GetReadEndDelay() override;
    uint16_t GetSCKLowEn() override;
    uint8_t GetMinimumFPGAVersion() override;
    int32_t GetReadSleepTime() override;
    int32_t GetWriteSleepTime() override;
    uint32_t GetQVInfoStartAddr() override;
    uint32_t GetQVInfoEndAddr() override;
    uint8_t GetDelayAfterReset() override;
    uint8_t GetDelayAfterEnterMode() override;
    uint8_t GetWriterCMDAfterVDDVPPOn() override;
    uint8_t GetVPPOnDelayAfterVDDOn() override;
    uint8_t GetEraseCount() override;
    uint8_t GetFPGATimeout() override;
    uint8_t GetRetryCount() override;
    uint32_t GetSecurityCheckValue() override;

    virtual ~C_WriterStatus();
    virtual uint32_t GetReadOTPVPPOn();
    virtual uint32_t GetSupportStandAlone();
    virtual uint32_t GetSupportErase();
    virtual uint32_t GetSupportWriteBody();
    virtual uint32_t GetNeedCheckBodyID();
    virtual uint32_t GetSupportCheckIF();
    virtual uint32_t GetSupportWriteSN();
    virtual uint32_t GetNeedCheckBinTag();
    virtual uint32_t GetSupportHDBFile();
    virtual uint32_t GetSupportHDBFileOnly();
    virtual uint32_t GetSupportBitReverse();
    virtual uint32_t GetDisaplyProgramAreaCheckSum();
    virtual uint32_t GetDisableUpload();

    // The writer information that bodies are selected from (not owned), and the adaptor mode:
    // non-zero while the 1-to-8 adaptor is in use. Both are set before the first selection.
    void SetWriterInfo(C_USBWriterInfo* writerInfo) { m_pWriterInfo = writerInfo; }
    void SetAdaptorMode(uint32_t mode) { m_dwAdaptorMode = mode; }

    // Selects the body at the index of the writer information; an index outside its list (or no
    // writer information) clears the selection and keeps the clock settings.
    void SelectBody(uint32_t index);
    C_WriterDaughterBoardInfo* GetSelectedBody() const { return m_pBody; }
    int32_t GetSelectedBodyIndex() const { return m_i32BodyIndex; }

    uint16_t SetDefaultClockSetting(uint16_t setting);
    uint16_t SetReadClockSetting(uint16_t setting);
    // 0xFFFF without a body; 512 with the adaptor; else the body's BoardID.
    uint16_t GetBoardID();
    const char* GetDeviceName();
    int8_t GetSupportICCount();
    int8_t GetPowerPinCheck();
    uint32_t GetMemorySize();
    uint32_t GetCodeSize();
    uint32_t GetSecurityEnable();
    uint32_t GetSecurityAddress();
    uint8_t GetSecurityBitPos();
    uint32_t GetSupportUploadOnly();
    uint8_t GetEraseCheckBodyID();
    uint8_t GetMTPSetVDDInFirmware();
    uint8_t GetSupportWriteBodyCount();
    // An empty list without a body.
    const TextList& GetSupportBodyList();
    uint8_t GetSupportReadHDBFileFromOTP();
    uint8_t GetMemoryTypeForToolUsed();
    uint32_t GetForceCheckFPGAVersion();
    uint8_t GetShowWarningOverSupportICs();

private:
    template <typename T, typename Getter>
    T Value(Getter getter, T none) const {
        return m_pBody != nullptr ? static_cast<T>((m_pBody->*getter)()) : none;
    }

    uint16_t m_wDefaultClockSetting = 0xFFFF;
    uint16_t m_wReadClockSetting = 0xFFFF;
    int32_t m_i32BodyIndex = -1;
    uint32_t m_dwAdaptorMode = 0;
    C_USBWriterInfo* m_pWriterInfo = nullptr;
    C_WriterDaughterBoardInfo* m_pBody = nullptr;
};
