/*
 * Compares two ranges of the context's buffers byte by byte, with no writer involved. Both ranges
 * share one length and must both be found before the comparison starts. The first difference is
 * reported to the context as an error record and ends the action.
 */
#include "engine/actions/WriterActionVerifyBuffer.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionVerifyBuffer::C_WriterActionVerifyBuffer() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionVerifyBuffer::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwFirst = GetFirstOffset();
    const uint32_t dwSecond = GetSecondOffset();
    const uint32_t dwLength = GetLength();
    // Both pointers are buffer starts, so the loop adds each range's own offset; the two numbers
    // may name the same buffer.
    const uint8_t* pSource = pContext->InBuffer(GetFirstBufferNumber() - 1, dwFirst, dwLength);
    const uint8_t* pRead = pContext->InBuffer(GetSecondBufferNumber() - 1, dwSecond, dwLength);
    if (pSource == nullptr || pRead == nullptr) {
        return engine::kActionNoBuffer;
    }
    engine::Log("Verify Index:%02x,  Start : %04x ,  End : %04x ", GetFirstBufferNumber(), dwFirst,
                dwFirst + dwLength - 1);
    // A zero length skips the loop and the action finishes as a match.
    for (uint32_t i = 0; i < dwLength; ++i) {
        if (pSource[dwFirst + i] != pRead[dwSecond + i]) {
            tagProgressErrorInfo record;
            record.dwKind = 2;
            // The reported address is built from the address base and not from the buffer offsets:
            // base 0x1000 with a difference at the sixth byte gives 0x1005.
            record.dwAddress = GetAddressBase() + i;
            record.byActual = pSource[dwFirst + i];
            record.byExpected = pRead[dwSecond + i];
            pContext->ReportError(&record);
            return engine::kActionVerifyFailed;
        }
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionVerifyBuffer::GetErrorMessage() const {
    C_CLString text;
    text.Format("Verify Buffer %d [0x%X ~ 0x%X] with Buffer %d [0x%X ~ 0x%X] failed!!",
                static_cast<int>(GetFirstBufferNumber()), GetFirstOffset(),
                GetFirstOffset() + GetLength() - 1, static_cast<int>(GetSecondBufferNumber()),
                GetSecondOffset(), GetSecondOffset() + GetLength() - 1);
    return text;
}

const char* C_WriterActionVerifyBuffer::GetActionName() const {
    return "C_WriterActionVerifyBuffer";
}
