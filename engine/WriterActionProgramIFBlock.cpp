#include "engine/WriterActionProgramIFBlock.h"

#include "engine/ResultCodes.h"

C_WriterActionProgramIFBlock::C_WriterActionProgramIFBlock() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionProgramIFBlock::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionProgramIFBlock::GetErrorMessage() const {
    return C_CLString("Program Information Block failed!!");
}

const char* C_WriterActionProgramIFBlock::GetActionName() const {
    return "C_WriterActionProgramIFBlock";
}
