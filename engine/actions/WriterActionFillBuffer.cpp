/*
 * Overwrites part of a context buffer with a repeated byte, after the context has confirmed that
 * the whole range fits.
 */
#include "engine/actions/WriterActionFillBuffer.h"

#include <cstring>

#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionFillBuffer::C_WriterActionFillBuffer() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionFillBuffer::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwStart = GetStartOffset();
    const uint32_t dwLength = GetLength();
    // The number is turned into a slot index by taking 1 off, and 0 wraps to a refused index. The
    // range is checked here but not applied to the pointer, so the memset must add dwStart.
    uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, dwStart, dwLength);
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    engine::Log("Fill Buffer:%02x , Start : %04x , End : %04x ", GetValue(), dwStart, dwStart + dwLength - 1);
    // Only the low byte is used: a value of 0x1FF fills with 0xFF, though the log line above shows
    // the uncut number.
    std::memset(pData + dwStart, static_cast<uint8_t>(GetValue()), dwLength);
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionFillBuffer::GetErrorMessage() const {
    C_CLString text;
    text.Format("Fill Buffer %d range [0x%X ~ 0x%X] with 0x%02X failed!!",
                static_cast<int>(GetBufferNumber()), GetStartOffset(), GetStartOffset() + GetLength() - 1,
                GetValue());
    return text;
}

const char* C_WriterActionFillBuffer::GetActionName() const {
    return "C_WriterActionFillBuffer";
}
