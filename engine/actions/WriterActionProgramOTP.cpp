/*
 * Programs an OTP range from data already in the writer, so no buffer of the context is involved.
 * Execute runs the command, fetches the status word, records the failed chips from it and then
 * lets the gang rule decide whether to go on.
 */
#include "engine/actions/WriterActionProgramOTP.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionProgramOTP::C_WriterActionProgramOTP() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionProgramOTP::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log(" Write Buffer to OTP Start : %04x , End : %04x ", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    // The SD storage holds the data already; the writer programs every chip of the gang from it.
    const int32_t r = pWriter->USB_ProgramOTPData(0xFD, 0x37, GetStartAddress(), GetLength(),
                                                  kSectorsPerCommand, &progress);
    // Fetched straight after the command and before its result is looked at, so it is read on a
    // user break too.
    const uint16_t wStatus = pWriter->GetDeviceStatus(2);
    if (r == engine::kActionUserBreak) {
        return r;
    }
    // Comes after the break test, so a cancelled command marks no chips as failed.
    pContext->AddFailedChips(wStatus);
    // A zero result skips GangHasFailed altogether; a nonzero one ends the action only if the gang
    // as a whole has failed.
    if (r != 0 && GangHasFailed(pWriter, pContext)) {
        return r;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionProgramOTP::GetErrorMessage() const {
    C_CLString text;
    text.Format("Program OTP range [0x%X ~ 0x%X] failed!!", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionProgramOTP::GetActionName() const {
    return "C_WriterActionProgramOTP";
}
