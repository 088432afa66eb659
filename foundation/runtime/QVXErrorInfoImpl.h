// The one object that implements IQVErrorInfo. It holds no data: every method
// reads the calling thread's error context. One static instance serves the
// whole process.
#pragma once

#include <cstdint>

#include "foundation/runtime/QVErrorInfo.h"
#include "platform/base/NeverDestroyed.h"

namespace foundation {

class CQVXErrorInfoImpl : public IQVErrorInfo {
public:
    // The process's instance, made on first use and kept until exit (worker
    // threads may still ask for it while static objects are destroyed).
    static CQVXErrorInfoImpl* Instance();

    uint32_t QueryInterface(const GUID& riid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetDescription(char* buffer, uint32_t* length) override;
    uint32_t GetSource(char* buffer, uint32_t* length) override;
    uint32_t GetExtraText(char* buffer, uint32_t* length) override;
    uint32_t GetCode(uint32_t* code) override;
    uint32_t GetClassID(GUID* id) override;

private:
    friend class base::NeverDestroyed<CQVXErrorInfoImpl>;
    CQVXErrorInfoImpl() = default;
};

}  // namespace foundation
