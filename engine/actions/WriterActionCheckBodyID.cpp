/*
 * Has the writer compare a single ID byte on the gang by handing the action's parameters to
 * CheckOnChips, which also records failed chips and moves the progress.
 */
#include "engine/actions/WriterActionCheckBodyID.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionCheckBodyID::C_WriterActionCheckBodyID() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionCheckBodyID::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    const uint8_t byBodyID = static_cast<uint8_t>(GetBodyID());
    // The action line gives byte 12 before byte 6, while the helper takes byte 6 first, so the
    // order here is deliberate. An error that leaves some chip of the gang unfailed does not end
    // the action.
    return CheckOnChips(pWriter, pContext, &byBodyID, 1, GetAddress(), static_cast<uint8_t>(GetByte6()),
                        static_cast<uint8_t>(GetByte12()), GetPercent());
}

C_CLString C_WriterActionCheckBodyID::GetErrorMessage() const {
    return C_CLString("Body ID Unsupported!");
}

const char* C_WriterActionCheckBodyID::GetActionName() const {
    return "C_WriterActionCheckBodyID";
}
