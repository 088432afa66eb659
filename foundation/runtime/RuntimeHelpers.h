// The lowest layer of the foundation's run time: the thread's last error, text
// conversions, the levelled log, calendar-time, identifier and bit helpers,
// file positions, INI and environment access, and the texts of system error
// codes.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/common/CLString.h"
#include "foundation/runtime/Guid.h"
#include "foundation/runtime/GuidArray.h"
#include "foundation/runtime/QVLogSink.h"
#include "foundation/runtime/Unknown.h"
#include "platform/SystemTime.h"

namespace foundation {

// The calling thread's last-error value (0 in a new thread).
uint32_t GetThreadLastError();
void SetThreadLastError(uint32_t code);

// Code pages: 0 (the ANSI code page), 1, 3 and 65001 are UTF-8 here; any other
// reads and writes each byte as one character (Latin-1). The output is emptied,
// then the whole text is converted; a text that does not fit is cut at a whole
// character and terminated. Returns out.
char16_t* AnsiToWide(char16_t* out, const char* text, int outChars, uint32_t codePage);
char* WideToAnsi(char* out, const char16_t* text, int outBytes, uint32_t codePage);
// length < 0: the text runs to its NUL.
std::u16string AnsiToSysString(const char* text, int length);
std::u16string CopySysString(const char16_t* text);

// Levelled log. Every call returns the sink's result, or 0xA0010579 and writes
// nothing while no sink is installed.
inline constexpr uint32_t kLogNoLevelName = 0x2000;
const char* GetLogLevelName(uint32_t level);  // padded to 10 characters
uint32_t InstallLogSink(IQVLogSink* sink);    // null uninstalls
uint32_t RemoveLogSink();
uint32_t LogText(uint32_t flags, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t LogTextAt(uint32_t flags, const char* file, int line, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
uint32_t LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t LogErrorInfoAt(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Local calendar time by field mask: 7 date, 48 hour:minute, 55 both, 112
// hour:minute:second, 119 date and that; any other mask gives the empty text.
// Returns the length written.
uint32_t FormatTime64(int64_t time, char* buffer, uint32_t size, uint32_t mask);
// -1, 0 or 1 over the fields the mask selects: 1 year, 2 month, 4 day, 16 hour,
// 32 minute, 64 second, 128 milliseconds.
int CompareSystemTimes(const platform::SystemTime& a, const platform::SystemTime& b, uint32_t mask);

// A new random identifier; false (identifier zeroed, last error set) when the
// system gives none.
bool CreateGuid(GUID* out);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" by the bounded copy; the number of
// characters written.
int GuidToText(const GUID* id, char* buffer, int size);
C_CLString GuidToString(const GUID& id);
// The registry form with braces; blanks and tabs around it are skipped. False
// with the identifier zeroed and the last error set otherwise.
bool TextToGuid(const char* text, GUID* out);
// ';'-separated identifiers, appended to out.
bool ParseGuidList(const char* text, GuidArray& out);
// The number of identifiers (null buffer or count 0) or the number copied; -1
// on failure.
int ParseGuidListInto(const char* text, GUID* buffer, int count);

// bits (at most 32 / 64) characters '1'/'0', most significant first; out holds
// bits + 1 bytes.
uint32_t ToBinaryText(uint32_t value, int bits, char* out);
uint32_t ToBinaryText64(uint64_t value, int bits, char* out);
// Every character other than '0' sets the bit of its position from the right;
// length (optional) receives the text's length. Positions beyond the value's 32
// bits are ignored.
uint32_t FromBinaryText(const char* text, uint32_t* length);
// Bits low..high of a value of width bits, shifted down; 0 with last error
// 0x80070057 unless width <= 32 (64) and low <= high <= width.
uint32_t ExtractBits(uint32_t value, uint32_t width, uint32_t low, uint32_t high);
uint64_t ExtractBits64(uint64_t value, uint32_t width, uint32_t low, uint32_t high);

// File positions of an open descriptor; method 0 start, 1 current, 2 end. False
// (last error set) on failure.
bool GetFilePosition64(int fd, int64_t* out);
bool SetFilePosition64(int fd, int64_t offset, uint32_t method);
bool GetFileSize64(int fd, int64_t* out);
bool GetFileSizeByPath(const char* path, int64_t* out);

// The profile value (or list, for a null section or key) read whole.
void GetIniString(C_CLString& out, const char* section, const char* key, const char* defaultValue,
                  const char* file);
bool GetEnvironmentText(const char* name, C_CLString& out);
// A null value removes the variable.
bool SetEnvironmentText(const char* name, const char* value);

// Handles the user interface's events waiting for the window (a widget) and its children; a
// null window handles every waiting event.
void PumpMessages(void* window = nullptr);
// The module whose code defines the window's class, as a handle of the loaded module (the main
// program's when the class is its own); null for a null window or a class of no loaded module.
// The window is a polymorphic object (a widget). No reference is kept for the caller.
void* GetWindowModule(const void* window);

// Both null, or both answer IUnknown with the same pointer.
bool IsSameObject(IUnknown* a, IUnknown* b);

// The system text of a result code (US English), by the bounded copy; 0 and the
// empty text for a code without one. The system codes the suite names and the
// general object results have their Windows texts; every other code that is an
// error number of this system (also under the 0x8007 facility) has the system's
// own text for it.
uint32_t GetSystemErrorText(uint32_t code, char* buffer, uint32_t size);

}  // namespace foundation
