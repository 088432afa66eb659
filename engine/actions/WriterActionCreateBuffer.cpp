/*
 * Runs the context's CreateBuffer with a number and size from the action line, then moves the
 * progress.
 */
#include "engine/actions/WriterActionCreateBuffer.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/ResultCodes.h"

C_WriterActionCreateBuffer::C_WriterActionCreateBuffer() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionCreateBuffer::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    // Number 1 is slot 0, and number 0 wraps to an index the context refuses. A bad size, an
    // occupied slot and a lack of memory all end in the same result code.
    if (!pContext->CreateBuffer(GetBufferNumber() - 1, GetSize())) {
        return engine::kActionNoBuffer;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionCreateBuffer::GetErrorMessage() const {
    C_CLString text;
    text.Format("Create Buffer %d with size 0x%X failed!!", static_cast<int>(GetBufferNumber()), GetSize());
    return text;
}

const char* C_WriterActionCreateBuffer::GetActionName() const {
    return "C_WriterActionCreateBuffer";
}
