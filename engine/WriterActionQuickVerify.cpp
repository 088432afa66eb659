#include "engine/WriterActionQuickVerify.h"

#include "engine/ResultCodes.h"

C_WriterActionQuickVerify::C_WriterActionQuickVerify() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickVerify::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionQuickVerify::GetErrorMessage() const {
    return C_CLString("Quick Verify Failed!!");
}

const char* C_WriterActionQuickVerify::GetActionName() const {
    return "C_WriterActionQuickVerify";
}
