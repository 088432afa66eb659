/*
 * Forwards AddRef and Release to the module lock when the flag is set; no count is kept here.
 */
#include "foundation/runtime/UnknownNoRefImpl.h"

#include "foundation/runtime/ModuleLock.h"

namespace foundation {

uint32_t CUnknownNoRefImpl::AddRefImpl() {
    if (m_bCountedInModule != 0) {
        LockModule();
    }
    return 1;
}

uint32_t CUnknownNoRefImpl::ReleaseImpl() {
    if (m_bCountedInModule != 0) {
        UnlockModule();
    }
    return 1;
}

}  // namespace foundation
