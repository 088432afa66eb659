/*
 * Lets the writer verify an OTP range by itself, so no buffer is looked up and no data are
 * compared here. Execute logs the range and returns the result of RunQuickRange.
 */
#include "engine/actions/WriterActionQuickVerify.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionQuickVerify::C_WriterActionQuickVerify() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickVerify::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    // The logged end is the last address inside the range: start 0x1000 with length 0x800 gives
    // 17ff.
    engine::Log("Verify OTP offset --> Start : %04x , End : %04x  ", GetStartAddress(), GetStartAddress() + GetLength() - 1);
    // The percent is the progress target on the action line, not a share of the range to verify.
    return RunQuickRange(pWriter, pContext, GetStartAddress(), GetLength(), GetPercent(), true,
                                 [pWriter](uint32_t dwAddress, uint32_t dwPiece) {
                                     return pWriter->QuickVerify(dwAddress, dwPiece);
                                 });
}

C_CLString C_WriterActionQuickVerify::GetErrorMessage() const {
    return C_CLString("Quick Verify Failed!!");
}

const char* C_WriterActionQuickVerify::GetActionName() const {
    return "C_WriterActionQuickVerify";
}
