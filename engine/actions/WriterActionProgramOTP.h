// Programs an OTP range of every chip of the gang from the writer's SD storage.
// Action line code SO.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionProgramOTP : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionProgramOTP();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetStartAddress() const { return GetParameter(0); }
    uint32_t GetLength() const { return GetParameter(1); }
    // Not used by the action; the writer-process lookups read them: where the range lies in the
    // program image, and 1 for a range that belongs to the program area.
    uint32_t GetImageStart() const { return GetParameter(2); }
    uint32_t GetProgramRangeFlag() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
