#include "engine/WriterActionMultiICVerify.h"

#include "engine/ResultCodes.h"

C_WriterActionMultiICVerify::C_WriterActionMultiICVerify() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMultiICVerify::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionMultiICVerify::GetErrorMessage() const {
    return C_CLString("Multi IC Verify by S/W Failed!!");
}

const char* C_WriterActionMultiICVerify::GetActionName() const {
    return "C_WriterActionMultiICVerify";
}
