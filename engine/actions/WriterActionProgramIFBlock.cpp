/*
 * Programs the information block with a single writer command and takes that command's result as
 * the verdict. Unlike the OTP program actions, Execute neither fetches a status word nor asks
 * GangHasFailed, so a nonzero result, a user break included, goes straight back to the caller.
 */
#include "engine/actions/WriterActionProgramIFBlock.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionProgramIFBlock::C_WriterActionProgramIFBlock() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionProgramIFBlock::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    const int32_t r =
        pWriter->USB_ProgramIFBlock(0xFD, 0x34, GetStartAddress(), GetLength(), kSectorsPerCommand, &progress);
    // No status word: a block the writer did not program is this action's failure.
    if (r != 0) {
        return r;
    }
    // The user can still break at this last progress step, after the block is programmed; any
    // other answer counts as success.
    return pContext->SetProgress(static_cast<int32_t>(GetPercent())) == engine::kActionUserBreak
               ? engine::kActionUserBreak
               : engine::kActionOk;
}

C_CLString C_WriterActionProgramIFBlock::GetErrorMessage() const {
    return C_CLString("Program Information Block failed!!");
}

const char* C_WriterActionProgramIFBlock::GetActionName() const {
    return "C_WriterActionProgramIFBlock";
}
