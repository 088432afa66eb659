/*
 * Runs the writer's quick secure check over an OTP range. Execute needs a writer but no buffer; it
 * logs the range and returns what RunQuickRange makes of the single checks.
 */
#include "engine/actions/WriterActionQuickSecureCheck.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionQuickSecureCheck::C_WriterActionQuickSecureCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickSecureCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log("Quick Blank Start : %04x , Blank End : %04x ", GetStartAddress(), GetStartAddress() + GetLength() - 1);
    // RunQuickRange chooses the address and length of each call, so the lambda must pass on its
    // own arguments and not the range of the action. It holds a copy of the writer pointer, which
    // was tested for null above.
    return RunQuickRange(pWriter, pContext, GetStartAddress(), GetLength(), GetPercent(), true,
                                 [pWriter](uint32_t dwAddress, uint32_t dwPiece) {
                                     return pWriter->QuickSecureCheck(dwAddress, dwPiece);
                                 });
}

C_CLString C_WriterActionQuickSecureCheck::GetErrorMessage() const {
    return C_CLString("Quick Secure Check Failed!!");
}

const char* C_WriterActionQuickSecureCheck::GetActionName() const {
    return "C_WriterActionQuickSecureCheck";
}
