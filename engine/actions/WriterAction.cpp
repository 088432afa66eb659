/*
 * Holds what the writer actions share: bounded access to their numbers and the progress report
 * that ends an action.
 */
#include "engine/actions/WriterAction.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/ResultCodes.h"

// A count above 16 is cut to the array's size.
C_WriterAction::C_WriterAction(uint16_t wParameterCount)
    : m_wParameterCount(wParameterCount < kMaxParameters ? wParameterCount : kMaxParameters) {}

C_WriterAction::~C_WriterAction() = default;

uint32_t C_WriterAction::GetParameter(int index) const {
    return index >= 0 && index < m_wParameterCount ? m_adwParameters[index] : 0;
}

void C_WriterAction::SetParameter(int index, uint32_t value) {
    // An index outside the count is ignored, leaving the numbers unchanged.
    if (index >= 0 && index < m_wParameterCount) {
        m_adwParameters[index] = value;
    }
}

// Needs a context; null is not checked.
int32_t C_WriterAction::FinishWithProgress(C_WriterActionContext* pContext, uint32_t dwPercent) {
    return pContext->SetProgress(static_cast<int32_t>(dwPercent)) != 0 ? engine::kActionUserBreak
                                                                       : engine::kActionOk;
}

