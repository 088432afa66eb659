/*
 * Holds the module lock for the lifetime of each counted object.
 */
#include "foundation/runtime/UnknownRefImpl.h"

#include "foundation/runtime/ModuleLock.h"

namespace foundation {

CUnknownRefImpl::CUnknownRefImpl() {
    LockModule();
}

CUnknownRefImpl::~CUnknownRefImpl() {
    UnlockModule();
}

uint32_t CUnknownRefImpl::ReleaseImpl() {
    // Kept in a local because the member is gone after the delete.
    const int32_t count = --m_lRefCount;
    if (count == 0) {
        delete this;
    }
    return static_cast<uint32_t>(count);
}

}  // namespace foundation
