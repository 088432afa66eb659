// Compares a range of one buffer (the source data) with a range of another (the data read
// from the chip); the first difference is reported as a verify mismatch.
// Action line code VB.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionVerifyBuffer : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 7;

    C_WriterActionVerifyBuffer();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetFirstBufferNumber() const { return GetParameter(0); }
    uint32_t GetSecondBufferNumber() const { return GetParameter(1); }
    uint32_t GetFirstOffset() const { return GetParameter(2); }
    uint32_t GetSecondOffset() const { return GetParameter(3); }
    uint32_t GetLength() const { return GetParameter(4); }
    uint32_t GetAddressBase() const { return GetParameter(5); }
    uint32_t GetPercent() const { return GetParameter(6); }
};
