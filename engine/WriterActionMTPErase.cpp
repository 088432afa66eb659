#include "engine/WriterActionMTPErase.h"

#include "engine/ResultCodes.h"

C_WriterActionMTPErase::C_WriterActionMTPErase() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMTPErase::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionMTPErase::GetErrorMessage() const {
    C_CLString text;
    text.Format("Erase MTP Type : [0x%X] failed!!", GetMTPType());
    return text;
}

const char* C_WriterActionMTPErase::GetActionName() const {
    return "C_WriterActionMTPErase";
}
