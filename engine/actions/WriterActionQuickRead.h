// Lets the writer read an OTP range through, dropping the data.
// Action line code QR.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionQuickRead : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 3;

    C_WriterActionQuickRead();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetStartAddress() const { return GetParameter(0); }
    uint32_t GetLength() const { return GetParameter(1); }
    uint32_t GetPercent() const { return GetParameter(2); }
};
