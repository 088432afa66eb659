// Reference-counted base of the foundation's objects that implement one
// interface. The object is made with a count of 1, which is the creator's
// reference; the derived class's AddRef and Release forward to AddRefImpl and
// ReleaseImpl.
#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

class CUnknownRefImpl {
public:
    CUnknownRefImpl();
    CUnknownRefImpl(const CUnknownRefImpl&) = delete;
    CUnknownRefImpl& operator=(const CUnknownRefImpl&) = delete;
    virtual ~CUnknownRefImpl();

protected:
    // The new count.
    uint32_t AddRefImpl() { return static_cast<uint32_t>(++m_lRefCount); }
    // The new count; the object is destroyed when it reaches 0.
    uint32_t ReleaseImpl();

    std::atomic<int32_t> m_lRefCount{1};
};

}  // namespace foundation
