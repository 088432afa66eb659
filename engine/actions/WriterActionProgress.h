// Lays the 0 to 100 percent that a long writer command reports onto the slice of the operation's
// progress between the context's percent when the adaptor is made and the action's target.
#pragma once

#include <cstdint>

#include "device/ProgressCallback.h"

class C_WriterActionContext;

class C_WriterActionProgress : public I_ProgressCallback {
public:
    C_WriterActionProgress(C_WriterActionContext* pContext, int32_t i32TargetPercent);

    // start + (target - start) / 100 x percent, rounded; the context's answer.
    int32_t SetProgressPos(int32_t i32Percent) override;
    void ReportError(tagProgressErrorInfo* pRecord) override;
    void SetProgressText(const char* pszText) override;

private:
    C_WriterActionContext* m_pContext;
    int32_t m_i32StartPercent;
    float m_fScale;
};
