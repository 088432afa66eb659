#include "engine/WriterActionProgramOTPInfo.h"

#include "engine/ResultCodes.h"

C_WriterActionProgramOTPInfo::C_WriterActionProgramOTPInfo() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionProgramOTPInfo::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionProgramOTPInfo::GetErrorMessage() const {
    C_CLString text;
    text.Format("Program OTP range [0x%X ~ 0x%X] failed!!", GetAddress(), GetAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionProgramOTPInfo::GetActionName() const {
    return "C_WriterActionProgramOTP";
}
