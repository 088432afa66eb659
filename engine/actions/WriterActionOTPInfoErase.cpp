/*
 * Erases an OTP information range by one writer command and then judges the outcome by the state
 * of the gang. Execute runs the command with a progress adaptor, lets a user break through first,
 * and reaches the action's target percent only if GangHasFailed says no.
 */
#include "engine/actions/WriterActionOTPInfoErase.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionOTPInfoErase::C_WriterActionOTPInfoErase() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionOTPInfoErase::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log(" Write Buffer to OTP Start : %04x , End : %04x ", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    // Made before the command starts, because the adaptor takes the context's present percent as
    // the start of its slice.
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    const int32_t r =
        pWriter->OTPEraseInfo(GetStartAddress(), GetLength(), static_cast<uint8_t>(GetByte12()), &progress);
    // Only a user break ends the action on the command's result alone; for other results
    // GangHasFailed decides.
    if (r == engine::kActionUserBreak) {
        return r;
    }
    // An erase that the board accepts may still have failed chips: the status word counts always.
    if (GangHasFailed(pWriter, pContext)) {
        return r;
    }
    return FinishWithProgress(pContext, GetPercent());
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
