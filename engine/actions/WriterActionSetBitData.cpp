/*
 * Changes a single bit in a buffer of the context and leaves the other seven bits of the byte
 * alone. No writer is needed. Execute checks the byte offset and the bit index before touching
 * memory, then finishes with the progress step.
 */
#include "engine/actions/WriterActionSetBitData.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionSetBitData::C_WriterActionSetBitData() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionSetBitData::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwOffset = GetByteOffset();
    const uint32_t dwBit = GetBitIndex();
    uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, dwOffset, 1);
    // A bit index past the byte addresses no bit of the buffer either.
    if (pData == nullptr || dwBit > 7) {
        return engine::kActionNoBuffer;
    }
    engine::Log("Set Buffer Offset : %04x , Bit : %u , Data : %u.", dwOffset, dwBit, GetValue());
    // The test above keeps the shift within 0 to 7. Bit 3 gives mask 0x08: clearing it turns 0xFF
    // into 0xF7, setting it turns 0x00 into 0x08.
    const uint8_t byMask = static_cast<uint8_t>(1u << dwBit);
    // Any nonzero value sets the bit, not only 1.
    if (GetValue() == 0) {
        pData[dwOffset] = static_cast<uint8_t>(pData[dwOffset] & ~byMask);
    } else {
        pData[dwOffset] = static_cast<uint8_t>(pData[dwOffset] | byMask);
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionSetBitData::GetErrorMessage() const {
    C_CLString text;
    text.Format("Set Buffer Bit Data %d offset [0x%X],Bit Offset[%d] with 0x%02X failed!!",
                static_cast<int>(GetBufferNumber()), GetByteOffset(), static_cast<int>(GetBitIndex()),
                GetValue());
    return text;
}

const char* C_WriterActionSetBitData::GetActionName() const {
    return "C_WriterActionFillBuffer";
}
