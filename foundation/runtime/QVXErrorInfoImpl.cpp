/*
 * Hands out the calling thread's error fields through one shared object that has no data of its
 * own. Each getter checks its output pointer, fetches the thread's context and tests the field's
 * flag before it reads the value. The three text getters share TextOut, while reference counting
 * acts on the module lock instead of the object's lifetime.
 */
#include "foundation/runtime/QVXErrorInfoImpl.h"

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/ModuleLock.h"
#include "foundation/runtime/RuntimeHelpers.h"

namespace foundation {

namespace {

// Records the code as the thread's last error as well as returning it. An unset field does not
// come through here, so that answer does not replace the last error.
uint32_t InvalidArg() {
    SetThreadLastError(kQVResultInvalidArg);
    return kQVResultInvalidArg;
}

// The member pointer lets one body serve three fields; flag and field must name the same one. A
// null buffer is not rejected here but passed on to CopyTextOut.
uint32_t TextOut(uint32_t flag, C_CLString QVX_ERROR_CONTEXT::*field, char* buffer, uint32_t* length) {
    if (length == nullptr) {
        return InvalidArg();
    }
    QVX_ERROR_CONTEXT* context = GetThreadErrorContext();
    if (context == nullptr) {
        return InvalidArg();
    }
    if ((context->dwFlags & flag) == 0) {
        return kQVResultFieldNotSet;
    }
    return CopyTextOut(buffer, length, (context->*field).c_str());
}

}  // namespace

CQVXErrorInfoImpl* CQVXErrorInfoImpl::Instance() {
    static base::NeverDestroyed<CQVXErrorInfoImpl> instance;
    return &instance.Get();
}

uint32_t CQVXErrorInfoImpl::QueryInterface(const GUID& riid, void** out) {
    if (out == nullptr) {
        return kQVResultInvalidArg;
    }
    // The reference is taken before the pointer goes out, so the caller owes one Release.
    if (riid == IID_IQVErrorInfo || riid == IID_IUnknown) {
        AddRef();
        *out = static_cast<IQVErrorInfo*>(this);
        return kQVResultOk;
    }
    *out = nullptr;
    return kQVResultNoInterface;
}

// No count is kept, so the result is a constant. Each reference holds the module lock once, and
// every AddRef needs its Release to let it go.
uint32_t CQVXErrorInfoImpl::AddRef() {
    LockModule();
    return 1;
}

uint32_t CQVXErrorInfoImpl::Release() {
    UnlockModule();
    return 1;
}

uint32_t CQVXErrorInfoImpl::GetDescription(char* buffer, uint32_t* length) {
    return TextOut(QVX_ERROR_CONTEXT::kDescriptionSet, &QVX_ERROR_CONTEXT::strDescription, buffer, length);
}

uint32_t CQVXErrorInfoImpl::GetSource(char* buffer, uint32_t* length) {
    return TextOut(QVX_ERROR_CONTEXT::kSourceSet, &QVX_ERROR_CONTEXT::strSource, buffer, length);
}

uint32_t CQVXErrorInfoImpl::GetExtraText(char* buffer, uint32_t* length) {
    return TextOut(QVX_ERROR_CONTEXT::kExtraTextSet, &QVX_ERROR_CONTEXT::strExtraText, buffer, length);
}

uint32_t CQVXErrorInfoImpl::GetCode(uint32_t* code) {
    if (code == nullptr) {
        return InvalidArg();
    }
    QVX_ERROR_CONTEXT* context = GetThreadErrorContext();
    if (context == nullptr) {
        return InvalidArg();
    }
    // The flag decides, not the value, so a recorded code of 0 is told apart from no code at all.
    if ((context->dwFlags & QVX_ERROR_CONTEXT::kCodeSet) == 0) {
        return kQVResultFieldNotSet;
    }
    *code = context->dwCode;
    return kQVResultOk;
}

uint32_t CQVXErrorInfoImpl::GetClassID(GUID* id) {
    if (id == nullptr) {
        return InvalidArg();
    }
    QVX_ERROR_CONTEXT* context = GetThreadErrorContext();
    if (context == nullptr) {
        return InvalidArg();
    }
    if ((context->dwFlags & QVX_ERROR_CONTEXT::kClassIdSet) == 0) {
        return kQVResultFieldNotSet;
    }
    *id = context->clsid;
    return kQVResultOk;
}

}  // namespace foundation
