/*
 * Scans a range of an already loaded context buffer for the first byte that differs from the blank
 * value, working in memory alone; a mismatch is reported through the context and ends the action
 * before its progress step.
 */
#include "engine/actions/WriterActionBlankCheck.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionBlankCheck::C_WriterActionBlankCheck() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionBlankCheck::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    const uint32_t dwStart = GetStartOffset();
    const uint32_t dwLength = GetLength();
    // Action lines count buffers from 1 and the context from 0, so number 0 wraps to 0xFFFFFFFF
    // and is refused. The pointer returned is the start of the buffer, not of the range, which is
    // why the loop adds dwStart.
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, dwStart, dwLength);
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    engine::Log("Buffer Index:%02x, Blank Start : %04x , Blank End : %04x ", GetBufferNumber(), dwStart,
                dwStart + dwLength - 1);
    const uint8_t byBlank = static_cast<uint8_t>(GetBlankValue());
    for (uint32_t i = 0; i < dwLength; ++i) {
        if (pData[dwStart + i] != byBlank) {
            tagProgressErrorInfo record;
            record.dwKind = 1;
            // The base stands for the first byte of the range: with base 0x1000, start 0x20 and i
            // = 3 the record says 0x1003 for the byte at buffer offset 0x23.
            record.dwAddress = GetAddressBase() + i;
            record.byActual = pData[dwStart + i];
            record.byExpected = byBlank;
            pContext->ReportError(&record);
            return engine::kActionBlankCheckFailed;
        }
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionBlankCheck::GetErrorMessage() const {
    C_CLString text;
    text.Format("Blank Check Buffer %d [0x%X ~ 0x%X] failed!!", static_cast<int>(GetBufferNumber()),
                GetStartOffset(), GetStartOffset() + GetLength() - 1);
    return text;
}

const char* C_WriterActionBlankCheck::GetActionName() const {
    return "C_WriterActionBlankCheck";
}
