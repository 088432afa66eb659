// Writes a range of a buffer into the writer's SD storage.
// Action line code WS.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionWriteSDC : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionWriteSDC();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetBufferNumber() const { return GetParameter(0); }
    uint32_t GetBufferOffset() const { return GetParameter(1); }
    uint32_t GetLength() const { return GetParameter(2); }
    uint32_t GetSDCardAddress() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
