#include "engine/WriterActionOTPInfoErase.h"

#include "engine/ResultCodes.h"

C_WriterActionOTPInfoErase::C_WriterActionOTPInfoErase() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionOTPInfoErase::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionOTPInfoErase::GetErrorMessage() const {
    C_CLString text;
    text.Format("Erase OTP range [0x%X ~ 0x%X] failed!!", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionOTPInfoErase::GetActionName() const {
    return "C_WriterActionOTPInfoErase";
}
