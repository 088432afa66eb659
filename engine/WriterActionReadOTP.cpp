#include "engine/WriterActionReadOTP.h"

#include "engine/ResultCodes.h"

C_WriterActionReadOTP::C_WriterActionReadOTP() : C_WriterActionReadOTP(0) {}

C_WriterActionReadOTP::C_WriterActionReadOTP(uint8_t byReadMode)
    : C_WriterAction(kParameterCount), m_byReadMode(byReadMode) {}

int32_t C_WriterActionReadOTP::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    // The writer's part of this action is not wired yet: it refuses to run rather than report
    // work it did not do.
    (void)pWriter;
    (void)pContext;
    return engine::kActionNotImplemented;
}

C_CLString C_WriterActionReadOTP::GetErrorMessage() const {
    C_CLString text;
    text.Format("Read OTP range [0x%X ~ 0x%X] failed!!", GetAddress(), GetAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionReadOTP::GetActionName() const {
    return "C_WriterActionReadOTP";
}
