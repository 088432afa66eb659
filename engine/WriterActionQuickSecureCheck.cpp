#include "engine/WriterActionQuickSecureCheck.h"

#include "engine/ResultCodes.h"

C_WriterActionQuickSecureCheck::C_WriterActionQuickSecureCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickSecureCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionQuickSecureCheck::GetErrorMessage() const {
    return C_CLString("Quick Secure Check Failed!!");
}

const char* C_WriterActionQuickSecureCheck::GetActionName() const {
    return "C_WriterActionQuickSecureCheck";
}
