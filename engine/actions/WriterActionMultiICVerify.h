// Verifies an OTP range of each chip of the gang on its own against a buffer, in software.
// Action line code MV.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionMultiICVerify : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionMultiICVerify();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetAddress() const { return GetParameter(1); }
    uint32_t GetLength() const { return GetParameter(2); }
    uint32_t GetBufferOffset() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
