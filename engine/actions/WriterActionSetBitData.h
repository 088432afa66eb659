// Sets or clears one bit of one byte of a buffer.
// Action line code SB.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionSetBitData : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionSetBitData();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetByteOffset() const { return GetParameter(1); }
    uint32_t GetBitIndex() const { return GetParameter(2); }
    uint32_t GetValue() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
