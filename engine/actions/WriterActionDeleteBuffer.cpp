/*
 * Releases a context slot named by the action line, so that a later create action can use it
 * again.
 */
#include "engine/actions/WriterActionDeleteBuffer.h"

#include "engine/actions/WriterActionContext.h"
#include "engine/base/ResultCodes.h"

C_WriterActionDeleteBuffer::C_WriterActionDeleteBuffer() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionDeleteBuffer::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    (void)pWriter;
    // Numbers start at 1, so 16 is the last valid one (slot 15); 0 wraps round and fails the
    // context's index check like 17 does.
    if (!pContext->DeleteBuffer(GetBufferNumber() - 1)) {
        return engine::kActionNoBuffer;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionDeleteBuffer::GetErrorMessage() const {
    C_CLString text;
    text.Format("Delete Buffer %d failed!!", static_cast<int>(GetBufferNumber()));
    return text;
}

const char* C_WriterActionDeleteBuffer::GetActionName() const {
    return "C_WriterActionDeleteBuffer";
}
