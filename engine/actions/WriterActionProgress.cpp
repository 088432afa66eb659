/*
 * Turns a command's own percent into the operation's percent and passes it and error records to
 * the context. The slice is fixed in the constructor, so an adaptor serves one command.
 */
#include "engine/actions/WriterActionProgress.h"

#include <cmath>
#include <limits>

#include "engine/actions/WriterActionContext.h"

namespace {

// Truncation toward zero, held inside the 32-bit range (percents come from action lines).
int32_t Truncated(double dValue) {
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // Written as a negated comparison so that a NaN also ends up here and never reaches the cast.
    if (!(dValue > kMin)) {
        return std::numeric_limits<int32_t>::min();
    }
    return dValue < kMax ? static_cast<int32_t>(dValue) : std::numeric_limits<int32_t>::max();
}

}  // namespace

// The difference is taken in 64 bits, so extreme percents cannot overflow it.
C_WriterActionProgress::C_WriterActionProgress(C_WriterActionContext* pContext, int32_t i32TargetPercent)
    : m_pContext(pContext),
      m_i32StartPercent(pContext->GetProgress()),
      m_fScale(static_cast<float>(int64_t{i32TargetPercent} - m_i32StartPercent) / 100.0f) {}

int32_t C_WriterActionProgress::SetProgressPos(int32_t i32Percent) {
    // With start 20 and target 50 the scale is 0.3, so 50 percent gives 15.5, cut to 15, and the
    // context gets 35.
    const float fSlice = m_fScale * static_cast<float>(i32Percent) + 0.5f;
    return m_pContext->SetProgress(
        Truncated(static_cast<double>(m_i32StartPercent) + std::trunc(static_cast<double>(fSlice))));
}

void C_WriterActionProgress::ReportError(tagProgressErrorInfo* pRecord) {
    m_pContext->ReportError(pRecord);
}

void C_WriterActionProgress::SetProgressText(const char* /*pszText*/) {}
