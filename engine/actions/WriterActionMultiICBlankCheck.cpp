/*
 * Reads a range back from each chip of the gang in turn and compares it with the blank value on
 * the host; CheckEachChip does the chip selection, reading and failure bookkeeping, and this
 * action supplies only the test.
 */
#include "engine/actions/WriterActionMultiICBlankCheck.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionMultiICBlankCheck::C_WriterActionMultiICBlankCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMultiICBlankCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    engine::Log("SW Quick Blank  --> Start : %04x , End : %04x ", GetStartAddress(),
                GetStartAddress() + GetLength() - 1);
    const uint8_t byBlank = static_cast<uint8_t>(GetBlankValue());
    // The helper reads from the 512-byte boundary below the start but passes the lambda a pointer
    // to the start itself: for 0x210 it reads from 0x200 and skips 0x10 bytes.
    return CheckEachChip(pWriter, pContext, GetStartAddress(), GetLength(), GetPercent(),
                                 [byBlank](const uint8_t* pChip, uint32_t dwLength) {
                                     for (uint32_t i = 0; i < dwLength; ++i) {
                                         if (pChip[i] != byBlank) {
                                             // This fails only the chip at hand; the helper notes
                                             // its bit and goes on to the next one.
                                             return false;
                                         }
                                     }
                                     // A length of 0 also ends here, so a chip whose settings were
                                     // accepted then passes.
                                     return true;
                                 });
}

C_CLString C_WriterActionMultiICBlankCheck::GetErrorMessage() const {
    return C_CLString("Multi IC Blank Check by S/W Failed!!");
}

const char* C_WriterActionMultiICBlankCheck::GetActionName() const {
    return "C_WriterActionMultiICBlankCheck";
}
