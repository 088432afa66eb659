/*
 * Reads an OTP range through the writer and throws the bytes away, so that only the success of the
 * reading counts. Execute gives RunQuickRange a lambda that reads one piece, and each call has its
 * own scratch memory and progress adaptor.
 */
#include "engine/actions/WriterActionQuickRead.h"

#include <vector>
#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionQuickRead::C_WriterActionQuickRead() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionQuickRead::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log(" Read OTP offset --> Start : %04x , End : %04x  ", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    const int32_t i32Percent = static_cast<int32_t>(GetPercent());
    // The data only pass through; a piece the writer cannot read is this action's failure.
    return RunQuickRange(pWriter, pContext, GetStartAddress(), GetLength(), GetPercent(), false,
                                 [&](uint32_t dwAddress, uint32_t dwPiece) {
                                     // Sized to the piece and freed when the lambda returns, so
                                     // the length of the whole range does not set the memory
                                     // needed.
                                     std::vector<uint8_t> scratch(dwPiece);
                                     // A new adaptor starts from the percent reached so far: if
                                     // the context stands at 40 and the target is 60, half of this
                                     // piece reports 50.
                                     C_WriterActionProgress progress(pContext, i32Percent);
                                     return pWriter->USB_ReadOTPData(0xFD, 0x38, scratch.data(), dwPiece,
                                                                     dwAddress, 3, kSectorsPerCommand,
                                                                     &progress, false, 0);
                                 });
}

C_CLString C_WriterActionQuickRead::GetErrorMessage() const {
    return C_CLString("Quick Read Failed!!");
}

const char* C_WriterActionQuickRead::GetActionName() const {
    return "C_WriterActionQuickRead";
}
