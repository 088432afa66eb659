// Result codes of the foundation: the COM-style results its objects and the archive return
// (0 success, top bit set failure) and the system error codes kept as a thread's last error.
// All are unsigned 32-bit.
//
// A new group goes below the last one, with a comment that says who gives its codes.
#pragma once

#include <cstdint>

namespace foundation {

// Success, and the general object failures.
inline constexpr uint32_t kQVResultOk = 0;
inline constexpr uint32_t kQVResultNotImplemented = 0x80004001;
inline constexpr uint32_t kQVResultNoInterface = 0x80004002;
inline constexpr uint32_t kQVResultUnspecified = 0x80004005;

// System error codes, as a thread's last error holds them.
inline constexpr uint32_t kSystemErrorFileNotFound = 2;
inline constexpr uint32_t kSystemErrorPathNotFound = 3;
inline constexpr uint32_t kSystemErrorAccessDenied = 5;
inline constexpr uint32_t kSystemErrorNotEnoughMemory = 8;
inline constexpr uint32_t kSystemErrorOutOfMemory = 14;
inline constexpr uint32_t kSystemErrorWriteFault = 29;
inline constexpr uint32_t kSystemErrorEndOfFile = 38;  // a read met the end of the file
inline constexpr uint32_t kSystemErrorInvalidParameter = 87;
inline constexpr uint32_t kSystemErrorEnvironmentNotFound = 203;
inline constexpr uint32_t kSystemErrorNoUnicodeTranslation = 1113;

// System-style results: a system error code in the low 16 bits under this facility.
inline constexpr uint32_t kQVResultSystemFacility = 0x80070000;
inline constexpr uint32_t kQVResultAccessDenied = 0x80070005;
inline constexpr uint32_t kQVResultOutOfMemory = 0x8007000E;
inline constexpr uint32_t kQVResultInvalidArg = 0x80070057;
static_assert(kQVResultAccessDenied == (kQVResultSystemFacility | kSystemErrorAccessDenied));
static_assert(kQVResultOutOfMemory == (kQVResultSystemFacility | kSystemErrorOutOfMemory));
static_assert(kQVResultInvalidArg == (kQVResultSystemFacility | kSystemErrorInvalidParameter));

// Run-time objects: error information, GUID texts, the log sink, loaded libraries.
inline constexpr uint32_t kQVResultFieldNotSet = 0xA0010001;
inline constexpr uint32_t kQVResultLibraryNotLoaded = 0xA0010007;
inline constexpr uint32_t kQVResultInterfaceMissing = 0xA0010013;
inline constexpr uint32_t kQVResultBufferTooSmall = 0xA0010014;
inline constexpr uint32_t kQVResultGuidTextTooLong = 0xA0010015;
inline constexpr uint32_t kQVResultEntryMissing = 0xA001001B;
inline constexpr uint32_t kQVResultNoLogSink = 0xA0010579;

// File archive.
inline constexpr uint32_t kQVResultSeekFailed = 0xA0010518;
inline constexpr uint32_t kQVResultEndOfFile = 0xA001051B;
inline constexpr uint32_t kQVResultReadWriteFailed = 0xA001051F;
inline constexpr uint32_t kQVResultCannotOpenFile = 0xA0010520;
inline constexpr uint32_t kQVResultReadOnWriteArchive = 0xA0010524;
inline constexpr uint32_t kQVResultWriteOnReadArchive = 0xA0010525;

// XML documents and nodes.
inline constexpr uint32_t kQVResultChildNotFound = 0xA0010003;
inline constexpr uint32_t kQVResultNodeNotFound = 0xA001000A;
inline constexpr uint32_t kQVResultNoParent = 0xA0010013;  // the same code as an interface missing
inline constexpr uint32_t kQVResultXmlPathNotFound = 0xA00104B1;
inline constexpr uint32_t kQVResultXmlWrongKind = 0xA00104B3;
inline constexpr uint32_t kQVResultXmlBadText = 0xA00104B4;
inline constexpr uint32_t kQVResultXmlNoRoot = 0xA00104B5;
inline constexpr uint32_t kQVResultXmlFileMissing = 0xA0010516;

}  // namespace foundation
