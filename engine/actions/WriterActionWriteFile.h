// Writes a block of a buffer into the operation's output file.
// Action line code WF.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionWriteFile : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionWriteFile();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetFileOffset() const { return GetParameter(1); }
    uint32_t GetLength() const { return GetParameter(2); }
    uint32_t GetBufferOffset() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
