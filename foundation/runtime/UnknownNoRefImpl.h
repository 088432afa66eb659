// Base of objects that live for the whole process: AddRef and Release always
// give 1 and never destroy the object; when counted in the module they lock and
// unlock the module.
#pragma once

#include <cstdint>

namespace foundation {

class CUnknownNoRefImpl {
public:
    explicit CUnknownNoRefImpl(uint32_t countedInModule = 0) : m_bCountedInModule(countedInModule) {}
    CUnknownNoRefImpl(const CUnknownNoRefImpl&) = delete;
    CUnknownNoRefImpl& operator=(const CUnknownNoRefImpl&) = delete;
    virtual ~CUnknownNoRefImpl() = default;

protected:
    uint32_t AddRefImpl();
    uint32_t ReleaseImpl();

    uint32_t m_bCountedInModule = 0;
};

}  // namespace foundation
