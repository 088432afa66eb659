// The calling thread's error information: the functions that fill and read the
// error context, the default interface lookup of the foundation's objects and
// the text-out convention.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/common/CLString.h"
#include "foundation/runtime/Guid.h"
#include "foundation/runtime/QVErrorInfo.h"
#include "foundation/runtime/QVXErrorContext.h"
#include "foundation/runtime/Unknown.h"

namespace foundation {

// The calling thread's context, made on first use; null when none can be had.
// The thread's last error is kept.
QVX_ERROR_CONTEXT* GetThreadErrorContext();

// The setters do nothing while the context is frozen (except FreezeErrorInfo
// and SetErrorNumber).
void ClearErrorInfo();
// A non-empty text is stored and its flag set; a null or empty text clears the
// flag.
void SetErrorDescription(const char* text);
void SetErrorSource(const char* text);
void SetErrorExtraText(const char* text);
// 0 clears the code's flag.
void SetErrorCode(uint32_t code);
// Null clears the identifier's flag.
void SetErrorClassID(const GUID* id);
void SetErrorNumber(uint32_t number);
uint32_t GetErrorNumber(uint32_t* out);
// The five setters in this order, then LogErrorInfo.
void SetErrorInfo(const char* description, const char* source, const char* extraText, uint32_t code,
                  const GUID* classId);
// Replaces the whole information: the source (when non-empty) and the formatted
// description without trailing CR and LF; then LogErrorInfo.
void SetErrorInfoFormat(const char* source, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetErrorInfoFormatV(const char* source, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
// Nests. The outermost freeze saves the thread's last error, the matching
// unfreeze restores it; an unfreeze without a freeze does nothing.
void FreezeErrorInfo(bool freeze);
bool IsErrorInfoFrozen();
// The report: description, "Source      : ..." and "Class       : {...}" lines
// of the fields set.
void FormatErrorInfoText(C_CLString& out);
// Writes the report as one line at level ERROR through the levelled log.
uint32_t LogErrorInfo();

// Replaces this thread's information with what from's IQVErrorInfo gives.
void CopyErrorInfo(IUnknown* from);
// CopyErrorInfo(from) unless both objects share one error-information object.
void CopyErrorInfoIfOther(IUnknown* to, IUnknown* from);
// CopyErrorInfo(from) unless from's error-information object is the thread's
// own (the static one).
void CopyErrorInfoFrom(const void* check, IUnknown* from);

// The process-wide error code kept outside any thread.
uint32_t GetProcessErrorCode();
void SetProcessErrorCode(uint32_t code);

// The static error-information object (no reference is added).
IQVErrorInfo* GetErrorInfoObject();
// The default lookup: ownIid and IUnknown give self (after AddRef); anything
// else goes on to the error-information object.
uint32_t QueryDefaultInterface(IUnknown* self, const GUID& ownIid, const GUID& riid, void** out);
// The stand-alone forwarding entry: the error-information object's answer.
uint32_t QueryErrorInfoInterface(const GUID& riid, void** out);

// Text out: *length holds the buffer's capacity. A null buffer asks for the
// size (length + 1, 0 for an empty text); a text that fits is copied with its
// NUL and *length gets its length; a short buffer receives the cut, terminated
// text and gives 0xA0010014 with *length unchanged.
uint32_t CopyTextOut(char* buffer, uint32_t* length, const char* text);
// The same rules with a capacity; textLength 0xFFFFFFFF means the text runs to
// its NUL. Returns the number of characters copied (the size needed, NUL
// included, for a null buffer).
uint32_t CopyTextBounded(char* buffer, uint32_t capacity, const char* text, uint32_t textLength);

}  // namespace foundation
