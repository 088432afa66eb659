#include "engine/WriterActionWriteSDC.h"

#include "engine/ResultCodes.h"

C_WriterActionWriteSDC::C_WriterActionWriteSDC() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionWriteSDC::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionWriteSDC::GetErrorMessage() const {
    C_CLString text;
    text.Format("Write SDC range [0x%X ~ 0x%X] failed!!", GetSDCardAddress(),
                GetSDCardAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionWriteSDC::GetActionName() const {
    return "C_WriterActionWriteSDC";
}
