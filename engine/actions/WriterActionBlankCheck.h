// Checks that a range of a buffer holds only the blank value; the first other byte is
// reported as a blank-check mismatch.
// Action line code BC.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionBlankCheck : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 6;

    C_WriterActionBlankCheck();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetStartOffset() const { return GetParameter(1); }
    uint32_t GetLength() const { return GetParameter(2); }
    uint32_t GetBlankValue() const { return GetParameter(3); }
    uint32_t GetAddressBase() const { return GetParameter(4); }
    uint32_t GetPercent() const { return GetParameter(5); }
};
