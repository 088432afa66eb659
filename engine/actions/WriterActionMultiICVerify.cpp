/*
 * Compares an OTP range of each chip with a range of a buffer held by the context. Execute
 * resolves the buffer first, then gives CheckEachChip the range and a compare function to apply to
 * the data of a chip. What CheckEachChip returns is the result of the action.
 */
#include "engine/actions/WriterActionMultiICVerify.h"

#include <cstring>
#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionMultiICVerify::C_WriterActionMultiICVerify() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionMultiICVerify::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, GetBufferOffset(), GetLength());
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    // InBuffer takes the offset as part of the range but hands back the start of the buffer, so
    // the offset is added once, here, before the lambda copies the pointer.
    pData += GetBufferOffset();
    engine::Log("SW Verify OTP offset --> Start : %04x , End : %04x , Buffer: Start : %02x , End: %02x ",
                GetAddress(), GetAddress() + GetLength() - 1, GetBufferOffset(),
                GetBufferOffset() + GetLength() - 1);
    return CheckEachChip(pWriter, pContext, GetAddress(), GetLength(), GetPercent(),
                                 [pData](const uint8_t* pChip, uint32_t dwLength) {
                                     // A zero length counts as a match without calling memcmp;
                                     // otherwise one differing byte makes the chip fail.
                                     return dwLength == 0 || std::memcmp(pChip, pData, dwLength) == 0;
                                 });
}

C_CLString C_WriterActionMultiICVerify::GetErrorMessage() const {
    return C_CLString("Multi IC Verify by S/W Failed!!");
}

const char* C_WriterActionMultiICVerify::GetActionName() const {
    return "C_WriterActionMultiICVerify";
}
