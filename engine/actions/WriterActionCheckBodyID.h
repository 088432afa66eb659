// Checks the body ID byte of every chip of the gang.
// Action line code CD.
#pragma once

#include "engine/actions/WriterAction.h"

class C_WriterActionCheckBodyID : public C_WriterAction {
public:
    static constexpr uint16_t kParameterCount = 5;

    C_WriterActionCheckBodyID();

    int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) override;
    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;

    uint32_t GetAddress() const { return GetParameter(0); }
    uint32_t GetBodyID() const { return GetParameter(1); }
    uint32_t GetByte12() const { return GetParameter(2); }
    uint32_t GetByte6() const { return GetParameter(3); }
    uint32_t GetPercent() const { return GetParameter(4); }
};
