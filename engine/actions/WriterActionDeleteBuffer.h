// Frees a buffer of the context; an empty slot is no failure.
// Action line code DB.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionDeleteBuffer : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 2;

    C_WriterActionDeleteBuffer();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetPercent() const { return GetParameter(1); }
};
