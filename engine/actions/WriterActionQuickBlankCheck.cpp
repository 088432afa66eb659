/*
 * Has the writer blank-check an OTP range by its own quick command, without bringing data into a
 * buffer. Execute logs the range and leaves the walk over it, the progress and the result to
 * RunQuickRange.
 */
#include "engine/actions/WriterActionQuickBlankCheck.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionQuickBlankCheck::C_WriterActionQuickBlankCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickBlankCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log("Quick Blank Start : %04x , Blank End : %04x ", GetStartAddress(), GetStartAddress() + GetLength() - 1);
    // The lambda supplies only the command for one address and length; the quick verify and quick
    // secure check share this call and differ just in that command.
    return RunQuickRange(pWriter, pContext, GetStartAddress(), GetLength(), GetPercent(), true,
                                 [pWriter](uint32_t dwAddress, uint32_t dwPiece) {
                                     return pWriter->QuickBlankCheck(dwAddress, dwPiece);
                                 });
}

C_CLString C_WriterActionQuickBlankCheck::GetErrorMessage() const {
    return C_CLString("Quick Blank Check Failed!!");
}

const char* C_WriterActionQuickBlankCheck::GetActionName() const {
    return "C_WriterActionQuickBlankCheck";
}
