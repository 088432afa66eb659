// Blank-checks an OTP range of each chip of the gang on its own, in software.
// Action line code MB.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionMultiICBlankCheck : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 4;

    C_WriterActionMultiICBlankCheck();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetStartAddress() const { return GetParameter(0); }
    uint32_t GetLength() const { return GetParameter(1); }
    uint32_t GetBlankValue() const { return GetParameter(2); }
    uint32_t GetPercent() const { return GetParameter(3); }
};
