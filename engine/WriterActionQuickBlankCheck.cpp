#include "engine/WriterActionQuickBlankCheck.h"

#include "engine/ResultCodes.h"

C_WriterActionQuickBlankCheck::C_WriterActionQuickBlankCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickBlankCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionQuickBlankCheck::GetErrorMessage() const {
    return C_CLString("Quick Blank Check Failed!!");
}

const char* C_WriterActionQuickBlankCheck::GetActionName() const {
    return "C_WriterActionQuickBlankCheck";
}
