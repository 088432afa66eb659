/*
 * Checks the start of a buffer against the chips at an OTP address. Execute only resolves the
 * buffer and passes it on; CheckOnChips does the comparison and gives the result.
 */
#include "engine/actions/WriterActionQuickLotNoCheck.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionQuickLotNoCheck::C_WriterActionQuickLotNoCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickLotNoCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    // The range starts at offset 0, so the returned pointer is used as it is, with no offset to
    // add as in the other buffer actions.
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, 0, GetLength());
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    return CheckOnChips(pWriter, pContext, pData, GetLength(), GetAddress(), 0, 2,
                                                   GetPercent());
}

C_CLString C_WriterActionQuickLotNoCheck::GetErrorMessage() const {
    return C_CLString("Quick Lot No Check Failed!!");
}

const char* C_WriterActionQuickLotNoCheck::GetActionName() const {
    return "C_WriterActionQuickLotNoCheck";
}
