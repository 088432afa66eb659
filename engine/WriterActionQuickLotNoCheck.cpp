#include "engine/WriterActionQuickLotNoCheck.h"

#include "engine/ResultCodes.h"

C_WriterActionQuickLotNoCheck::C_WriterActionQuickLotNoCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickLotNoCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionQuickLotNoCheck::GetErrorMessage() const {
    return C_CLString("Quick Lot No Check Failed!!");
}

const char* C_WriterActionQuickLotNoCheck::GetActionName() const {
    return "C_WriterActionQuickLotNoCheck";
}
