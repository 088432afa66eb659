#include "engine/WriterActionMultiICBlankCheck.h"

#include "engine/ResultCodes.h"

C_WriterActionMultiICBlankCheck::C_WriterActionMultiICBlankCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMultiICBlankCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionMultiICBlankCheck::GetErrorMessage() const {
    return C_CLString("Multi IC Blank Check by S/W Failed!!");
}

const char* C_WriterActionMultiICBlankCheck::GetActionName() const {
    return "C_WriterActionMultiICBlankCheck";
}
