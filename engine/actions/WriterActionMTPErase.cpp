/*
 * Starts an MTP erase on the writer and then decides from the gang's failed chips, not from the
 * erase result alone, whether the run goes on.
 */
#include "engine/actions/WriterActionMTPErase.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionMTPErase::C_WriterActionMTPErase() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMTPErase::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    const int32_t r = pWriter->MTPErase(static_cast<uint8_t>(GetMTPType()), &progress);
    // A user break is returned at once, before the status query below.
    if (r == engine::kActionUserBreak) {
        return r;
    }
    // This call also adds the chips in the writer's status to the context's failed mask. With gang
    // 0x0F and failed chips 0x03 the action carries on for the other two, even when r is an error.
    if (GangHasFailed(pWriter, pContext)) {
        return r;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionMTPErase::GetErrorMessage() const {
    C_CLString text;
    text.Format("Erase MTP Type : [0x%X] failed!!", GetMTPType());
    return text;
}

const char* C_WriterActionMTPErase::GetActionName() const {
    return "C_WriterActionMTPErase";
}
