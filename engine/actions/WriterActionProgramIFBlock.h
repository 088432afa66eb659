// Programs the information block of the gang.
// Action line code SI.
#pragma once

#include "engine/actions/WriterAction.h"

// Execute hands the start address and length to one writer command and uses the percent as the
// progress target; the parameters keep the order of the action line, so the indexes below must
// match it.
class C_WriterActionProgramIFBlock : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 4;

    C_WriterActionProgramIFBlock();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetStartAddress() const { return GetParameter(0); }
    uint32_t GetLength() const { return GetParameter(1); }
    // Execute does not read this parameter, but it holds its slot so that the percent stays at
    // index 3.
    uint32_t GetSpare() const { return GetParameter(2); }
    uint32_t GetPercent() const { return GetParameter(3); }
};
