/*
 * Keeps one error context per thread, made on first use, and moves error information into it, out
 * of it and between objects. The texts, the code and the class identifier each have a bit in
 * dwFlags that says whether they count; clearing drops the bits and leaves the stored values
 * behind. Setters go through WritableContext, so a frozen context ignores them, except for the
 * number. SetErrorInfo and the format functions end by logging the report, and CopyErrorInfo fills
 * the context from another object's IQVErrorInfo. The last two functions copy text into a caller's
 * buffer or tell the size needed.
 */
#include "foundation/runtime/ErrorInfo.h"

#include <atomic>
#include <cstring>
#include <string>

#include "foundation/runtime/QVXErrorInfoImpl.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/ThreadLocalSlot.h"
#include "platform/base/NeverDestroyed.h"

namespace foundation {

namespace {

using Ctx = QVX_ERROR_CONTEXT;

// Relaxed order is enough for the value alone; it publishes no other memory written by the setting
// thread.
std::atomic<uint32_t> g_processErrorCode{0};

// Kept until exit: contexts of threads that are never joined outlive static
// destruction.
CThreadLocalSlot& ErrorContextSlot() {
    static base::NeverDestroyed<CThreadLocalSlot> slot;
    return slot.Get();
}

CQVXNoTrackObject* MakeErrorContext() {
    return new QVX_ERROR_CONTEXT;
}

// The context when it may be changed: null when there is none or it is frozen.
Ctx* WritableContext() {
    Ctx* context = GetThreadErrorContext();
    return context != nullptr && (context->dwFlags & Ctx::kFrozen) == 0 ? context : nullptr;
}

// field selects the string member and flag its bit. A null or empty text only drops the bit; the
// old string stays in the context, so readers have to test the bit first.
void SetText(uint32_t flag, C_CLString Ctx::*field, const char* text) {
    Ctx* context = WritableContext();
    if (context == nullptr) {
        return;
    }
    if (text != nullptr && *text != '\0') {
        context->*field = text;
        context->dwFlags |= flag;
    } else {
        context->dwFlags &= ~flag;
    }
}

void TrimLineEnds(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
}

// Reads one text of the other side in two steps: first its size, then the text.
bool ReadText(IQVErrorInfo* info, uint32_t (IQVErrorInfo::*getter)(char*, uint32_t*), std::string& out) {
    uint32_t size = 0;
    if ((info->*getter)(nullptr, &size) != kQVResultOk) {
        return false;
    }
    out.clear();
    if (size == 0) {
        return true;
    }
    std::string buffer(size, '\0');
    uint32_t length = size;
    if ((info->*getter)(buffer.data(), &length) != kQVResultOk) {
        return false;
    }
    // By the convention of CopyTextOut the size counts the terminator, so the text is taken up to
    // its first NUL: "ab" has size 3 and gives a string of length 2.
    out.assign(buffer.c_str());
    return true;
}

// The interface comes with the reference QueryInterface added, so the caller has to release it.
// Null stands for a null object as well as for a failed query.
IQVErrorInfo* QueryErrorInfoOf(IUnknown* object) {
    void* out = nullptr;
    if (object == nullptr || object->QueryInterface(IID_IQVErrorInfo, &out) != kQVResultOk) {
        return nullptr;
    }
    return static_cast<IQVErrorInfo*>(out);
}

}  // namespace

QVX_ERROR_CONTEXT* GetThreadErrorContext() {
    // Getting the slot may change the thread's last error, so it is put back; FreezeErrorInfo
    // relies on this when it saves the value after the lookup.
    const uint32_t lastError = GetThreadLastError();
    auto* context = static_cast<Ctx*>(GetSlotValue(ErrorContextSlot(), &MakeErrorContext));
    SetThreadLastError(lastError);
    return context;
}

void ClearErrorInfo() {
    if (Ctx* context = WritableContext()) {
        // The frozen bit cannot be lost here, because a frozen context is not writable.
        context->dwFlags = 0;
    }
}

void SetErrorDescription(const char* text) {
    SetText(Ctx::kDescriptionSet, &Ctx::strDescription, text);
}

void SetErrorSource(const char* text) {
    SetText(Ctx::kSourceSet, &Ctx::strSource, text);
}

void SetErrorExtraText(const char* text) {
    SetText(Ctx::kExtraTextSet, &Ctx::strExtraText, text);
}

void SetErrorCode(uint32_t code) {
    Ctx* context = WritableContext();
    if (context == nullptr) {
        return;
    }
    // 0 cannot be stored as a code; dwCode keeps its old value and only the flag goes.
    if (code != 0) {
        context->dwCode = code;
        context->dwFlags |= Ctx::kCodeSet;
    } else {
        context->dwFlags &= ~Ctx::kCodeSet;
    }
}

void SetErrorClassID(const GUID* id) {
    Ctx* context = WritableContext();
    if (context == nullptr) {
        return;
    }
    if (id != nullptr) {
        context->clsid = *id;
        context->dwFlags |= Ctx::kClassIdSet;
    } else {
        context->dwFlags &= ~Ctx::kClassIdSet;
    }
}

void SetErrorNumber(uint32_t number) {
    // The number has no flag, so ClearErrorInfo leaves it as it is.
    if (Ctx* context = GetThreadErrorContext()) {
        context->dwNumber = number;
    }
}

uint32_t GetErrorNumber(uint32_t* out) {
    Ctx* context = out != nullptr ? GetThreadErrorContext() : nullptr;
    if (context == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    *out = context->dwNumber;
    return kQVResultOk;
}

void SetErrorInfo(const char* description, const char* source, const char* extraText, uint32_t code,
                  const GUID* classId) {
    // Each setter would ignore a frozen context by itself; this check also keeps the old
    // information from being logged again.
    if (WritableContext() == nullptr) {
        return;
    }
    SetErrorDescription(description);
    SetErrorSource(source);
    SetErrorExtraText(extraText);
    SetErrorCode(code);
    SetErrorClassID(classId);
    LogErrorInfo();
}

void SetErrorInfoFormat(const char* source, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetErrorInfoFormatV(source, format, args);
    va_end(args);
}

void SetErrorInfoFormatV(const char* source, const char* format, va_list args) {
    Ctx* context = WritableContext();
    if (context == nullptr) {
        return;
    }
    // All flags go first, so a code, class identifier or extra text of an earlier error cannot
    // stay with the new description.
    context->dwFlags = 0;
    if (source != nullptr && *source != '\0') {
        context->strSource = source;
        context->dwFlags |= Ctx::kSourceSet;
    }
    C_CLString text;
    if (format != nullptr) {
        text.FormatV(format, args);
    }
    TrimLineEnds(text);
    // The text was formatted aside, so arguments could still point into the old description. The
    // flag is set even when the result is empty, unlike in SetText.
    context->strDescription = text;
    context->dwFlags |= Ctx::kDescriptionSet;
    LogErrorInfo();
}

void FreezeErrorInfo(bool freeze) {
    Ctx* context = GetThreadErrorContext();
    if (context == nullptr) {
        return;
    }
    if (freeze) {
        // Only the outermost pair acts: with two freezes and two unfreezes the depth runs 1, 2, 1,
        // 0. The last error is saved on reaching 1 from 0 and restored on the return to 0.
        if (context->dwFreezeDepth++ == 0) {
            context->dwFlags |= Ctx::kFrozen;
            context->dwSavedLastError = GetThreadLastError();
        }
    } else if (context->dwFreezeDepth != 0 && --context->dwFreezeDepth == 0) {
        context->dwFlags &= ~Ctx::kFrozen;
        SetThreadLastError(context->dwSavedLastError);
        context->dwSavedLastError = 0;
    }
}

bool IsErrorInfoFrozen() {
    Ctx* context = GetThreadErrorContext();
    return context != nullptr && (context->dwFlags & Ctx::kFrozen) != 0;
}

// The code, the number and the extra text do not appear in the report, even when set.
void FormatErrorInfoText(C_CLString& out) {
    out.clear();
    Ctx* context = GetThreadErrorContext();
    if (context == nullptr) {
        return;
    }
    std::string field;
    if ((context->dwFlags & Ctx::kDescriptionSet) != 0) {
        field = context->strDescription;
        TrimLineEnds(field);
        out += field + "\r\n";
    }
    if ((context->dwFlags & Ctx::kSourceSet) != 0) {
        field = context->strSource;
        TrimLineEnds(field);
        out += "Source      : " + field + "\r\n";
    }
    if ((context->dwFlags & Ctx::kClassIdSet) != 0) {
        out += "Class       : ";
        out += GuidToString(context->clsid);
        out += "\r\n";
    }
    TrimLineEnds(out);
}

uint32_t LogErrorInfo() {
    C_CLString text;
    FormatErrorInfoText(text);
    // Each CR and LF becomes one blank, so a line break shows as two. The text goes through "%s"
    // so that percent signs in it are not read as formats.
    for (char& ch : text) {
        if (ch == '\r' || ch == '\n') {
            ch = ' ';
        }
    }
    return LogText(0, 4, "%s", text.c_str());
}

void CopyErrorInfo(IUnknown* from) {
    if (from == nullptr || WritableContext() == nullptr) {
        return;
    }
    IQVErrorInfo* info = QueryErrorInfoOf(from);
    if (info == nullptr) {
        return;
    }
    // Everything is read before this thread's information is cleared, because the
    // other side may read this very context.
    std::string description, source, extra;
    const bool hasDescription = ReadText(info, &IQVErrorInfo::GetDescription, description);
    const bool hasSource = ReadText(info, &IQVErrorInfo::GetSource, source);
    const bool hasExtra = ReadText(info, &IQVErrorInfo::GetExtraText, extra);
    uint32_t code = 0;
    const bool hasCode = info->GetCode(&code) == kQVResultOk;
    GUID classId;
    const bool hasClassId = info->GetClassID(&classId) == kQVResultOk;
    info->Release();

    ClearErrorInfo();
    // A field whose getter failed stays unset, because ClearErrorInfo has dropped its flag.
    if (hasDescription) {
        SetErrorDescription(description.c_str());
    }
    if (hasSource) {
        SetErrorSource(source.c_str());
    }
    if (hasExtra) {
        SetErrorExtraText(extra.c_str());
    }
    if (hasCode) {
        SetErrorCode(code);
    }
    if (hasClassId) {
        SetErrorClassID(&classId);
    }
}

void CopyErrorInfoIfOther(IUnknown* to, IUnknown* from) {
    if (from == nullptr || to == from) {
        return;
    }
    if (to == nullptr) {
        CopyErrorInfo(from);
        return;
    }
    IQVErrorInfo* toInfo = QueryErrorInfoOf(to);
    IQVErrorInfo* fromInfo = QueryErrorInfoOf(from);
    // The pointers are compared while both references are held, as the address of a released
    // object could be used again. If to gives no interface, the copy goes ahead.
    const bool same = toInfo != nullptr && toInfo == fromInfo;
    if (toInfo != nullptr) {
        toInfo->Release();
    }
    if (fromInfo != nullptr) {
        fromInfo->Release();
    }
    if (!same) {
        CopyErrorInfo(from);
    }
}

void CopyErrorInfoFrom(const void* check, IUnknown* from) {
    if (from == nullptr) {
        return;
    }
    // check is only tested for null and never used as an object; with null the comparison is
    // skipped.
    if (check != nullptr) {
        IQVErrorInfo* info = QueryErrorInfoOf(from);
        const bool own = info == GetErrorInfoObject();
        if (info != nullptr) {
            info->Release();
        }
        if (own) {
            return;
        }
    }
    CopyErrorInfo(from);
}

uint32_t GetProcessErrorCode() {
    return g_processErrorCode.load(std::memory_order_relaxed);
}

void SetProcessErrorCode(uint32_t code) {
    g_processErrorCode.store(code, std::memory_order_relaxed);
}

IQVErrorInfo* GetErrorInfoObject() {
    return CQVXErrorInfoImpl::Instance();
}

uint32_t QueryDefaultInterface(IUnknown* self, const GUID& ownIid, const GUID& riid, void** out) {
    if (out == nullptr) {
        return kQVResultInvalidArg;
    }
    // With a null self even IUnknown goes on to the static object. The reference added here
    // belongs to the caller, who has to release it.
    if (self != nullptr && (riid == ownIid || riid == IID_IUnknown)) {
        self->AddRef();
        *out = self;
        return kQVResultOk;
    }
    return QueryErrorInfoInterface(riid, out);
}

uint32_t QueryErrorInfoInterface(const GUID& riid, void** out) {
    return GetErrorInfoObject()->QueryInterface(riid, out);
}

// For "abc" a null buffer gives a length of 4, a capacity of 4 copies all and sets the length to
// 3, and a capacity of 3 leaves "ab" and returns kQVResultBufferTooSmall.
uint32_t CopyTextOut(char* buffer, uint32_t* length, const char* text) {
    if (length == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return kQVResultInvalidArg;
    }
    if (text == nullptr) {
        text = "";
    }
    const uint32_t capacity = *length;
    // buffer may be the text itself; ending it here would then destroy the text before it is
    // measured.
    if (capacity != 0 && buffer != nullptr && buffer != text) {
        buffer[0] = '\0';
    }
    const size_t textLength = std::strlen(text);
    if (buffer == nullptr) {
        *length = textLength != 0 ? static_cast<uint32_t>(textLength + 1) : 0;
        return kQVResultOk;
    }
    if (capacity >= textLength + 1) {
        std::memmove(buffer, text, textLength + 1);
        *length = static_cast<uint32_t>(textLength);
        return kQVResultOk;
    }
    // A zero capacity has no room even for the terminator: nothing is written.
    if (capacity != 0) {
        std::memmove(buffer, text, capacity - 1);
        buffer[capacity - 1] = '\0';
    }
    return kQVResultBufferTooSmall;
}

uint32_t CopyTextBounded(char* buffer, uint32_t capacity, const char* text, uint32_t textLength) {
    if (text == nullptr) {
        if (buffer != nullptr && capacity != 0) {
            buffer[0] = '\0';
        }
        // A null text needs 1 byte when a null buffer asks with a textLength of 0; otherwise the
        // result is 0.
        return textLength == 0 && buffer == nullptr ? 1 : 0;
    }
    // With a given textLength the text needs no NUL: strnlen stops at the limit or at an earlier
    // NUL.
    const size_t length = textLength == 0xFFFFFFFFu ? std::strlen(text) : strnlen(text, textLength);
    if (buffer == nullptr) {
        return static_cast<uint32_t>(length + 1);
    }
    if (capacity == 0) {
        return 0;
    }
    // A cut text is not reported as a failure: "abcdef" with capacity 4 gives "abc" and returns 3.
    const size_t copied = length < capacity ? length : capacity - 1;
    std::memmove(buffer, text, copied);
    buffer[copied] = '\0';
    return static_cast<uint32_t>(copied);
}

}  // namespace foundation
