// Lets the writer verify an OTP range of the gang against its SD storage.
// Action line code QV.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionQuickVerify : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 3;

    C_WriterActionQuickVerify();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetStartAddress() const { return GetParameter(0); }
    uint32_t GetLength() const { return GetParameter(1); }
    uint32_t GetPercent() const { return GetParameter(2); }
};
