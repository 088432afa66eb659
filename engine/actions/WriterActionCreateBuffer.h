// Creates a buffer of the context, filled with 0xFF.
// Action line code CB.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionCreateBuffer : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 3;

    C_WriterActionCreateBuffer();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetSize() const { return GetParameter(1); }
    uint32_t GetPercent() const { return GetParameter(2); }
};
