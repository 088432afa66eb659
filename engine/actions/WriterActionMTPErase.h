// Erases the MTP memory of the gang.
// Action line code ES.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionMTPErase : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 2;

    C_WriterActionMTPErase();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetMTPType() const { return GetParameter(0); }
    uint32_t GetPercent() const { return GetParameter(1); }
};
