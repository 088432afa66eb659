// Reads an OTP range of the first working chip into a buffer.
// Action line code RO.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionReadOTP : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionReadOTP();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetAddress() const { return GetParameter(1); }
    uint32_t GetLength() const { return GetParameter(2); }
    uint32_t GetBufferOffset() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
    // The mode the read command carries: 0 the OTP memory, 2 its information block.
    uint8_t GetReadMode() const { return m_byReadMode; }

protected:
    explicit C_WriterActionReadOTP(uint8_t byReadMode);

private:
    uint8_t m_byReadMode;
};
