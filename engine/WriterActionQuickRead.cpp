#include "engine/WriterActionQuickRead.h"

#include "engine/ResultCodes.h"

C_WriterActionQuickRead::C_WriterActionQuickRead() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickRead::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionQuickRead::GetErrorMessage() const {
    return C_CLString("Quick Read Failed!!");
}

const char* C_WriterActionQuickRead::GetActionName() const {
    return "C_WriterActionQuickRead";
}
