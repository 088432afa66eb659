#include "engine/WriterActionCheckBodyID.h"

#include "engine/ResultCodes.h"

C_WriterActionCheckBodyID::C_WriterActionCheckBodyID() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionCheckBodyID::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionCheckBodyID::GetErrorMessage() const {
    return C_CLString("Body ID Unsupported!");
}

const char* C_WriterActionCheckBodyID::GetActionName() const {
    return "C_WriterActionCheckBodyID";
}
