/*
 * Passes stream calls on to a file archive after checking the pointers, and keeps that archive
 * referenced from construction to destruction.
 */
#include "foundation/archive/FileSteamImpl.h"

#include "foundation/runtime/ErrorInfo.h"

namespace foundation {

CFileSteamImpl::CFileSteamImpl(IQVFileArchive* archive) : m_archive(archive) {
    if (m_archive != nullptr) {
        m_archive->AddRef();
    }
}

CFileSteamImpl::~CFileSteamImpl() {
    if (m_archive != nullptr) {
        m_archive->Release();
    }
}

uint32_t CFileSteamImpl::QueryInterface(const GUID& riid, void** out) {
    if (out == nullptr) {
        return kQVResultInvalidArg;
    }
    // Both stream interfaces bring their own IUnknown base, so a request for IUnknown must settle
    // on one of them. Using IStreamIn each time gives callers the same pointer, which COM-style
    // identity comparison needs.
    if (riid == IID_IStreamIn || riid == IID_IUnknown) {
        *out = static_cast<IStreamIn*>(this);
    } else if (riid == IID_IStreamOut) {
        *out = static_cast<IStreamOut*>(this);
    } else {
        return QueryErrorInfoInterface(riid, out);
    }
    AddRefImpl();
    return kQVResultOk;
}

uint32_t CFileSteamImpl::ReadString(char* buffer, unsigned* length) {
    // A stream built over a null archive is allowed; its calls then fail here instead of reaching
    // the archive.
    if (m_archive == nullptr || buffer == nullptr || length == nullptr) {
        return kQVResultInvalidArg;
    }
    return m_archive->ReadString(buffer, length);
}

uint32_t CFileSteamImpl::Read(void* buffer, unsigned* length) {
    if (m_archive == nullptr || buffer == nullptr || length == nullptr) {
        return kQVResultInvalidArg;
    }
    return m_archive->Read(buffer, length);
}

uint32_t CFileSteamImpl::WriteString(const char* text) {
    if (m_archive == nullptr || text == nullptr) {
        return kQVResultInvalidArg;
    }
    return m_archive->WriteString(text);
}

// A null pointer is refused even when the length is 0.
uint32_t CFileSteamImpl::Write(const void* data, unsigned length) {
    if (m_archive == nullptr || data == nullptr) {
        return kQVResultInvalidArg;
    }
    return m_archive->Write(data, length);
}

}  // namespace foundation
