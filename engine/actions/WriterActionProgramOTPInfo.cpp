/*
 * Sends a buffer range to an OTP range of the gang by the writer's write command. Execute checks
 * the buffer range, runs the command under a progress adaptor, fetches the status word and applies
 * the gang rule. The OTP erase action inherits Execute, so a change here alters that action as
 * well.
 */
#include "engine/actions/WriterActionProgramOTPInfo.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionProgramOTPInfo::C_WriterActionProgramOTPInfo() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionProgramOTPInfo::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    // Buffer numbers on the action line count from 1, so number 1 becomes index 0.
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, GetBufferOffset(), GetLength());
    if (pData == nullptr) {
        return engine::kActionFileNotOpen;
    }
    engine::Log(" Write Buffer to OTP Start : %04x , End : %04x ", GetAddress(), GetAddress() + GetLength() - 1);
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    // The source pointer needs the buffer offset added, since InBuffer returns the start of the
    // buffer and not of the range.
    const int32_t r = pWriter->USB_WriteData(0xFD, 0x39, pData + GetBufferOffset(), GetLength(), GetAddress(), 3,
                                             kSectorsPerCommand, true, true, static_cast<uint8_t>(GetByte12()),
                                             &progress);
    // The board answers the status word here too; only the gang rule below looks at the chips.
    pWriter->GetDeviceStatus(2);
    if (r == engine::kActionUserBreak) {
        return r;
    }
    // An error from the command is passed over while GangHasFailed answers no, and the action then
    // finishes as usual.
    if (r != 0 && GangHasFailed(pWriter, pContext)) {
        return r;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionProgramOTPInfo::GetErrorMessage() const {
    C_CLString text;
    text.Format("Program OTP range [0x%X ~ 0x%X] failed!!", GetAddress(), GetAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionProgramOTPInfo::GetActionName() const {
    return "C_WriterActionProgramOTP";
}
