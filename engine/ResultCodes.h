// Result codes of the writer engine: unsigned 32-bit process codes, 0 for success.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr uint32_t kProcessOk = 0;

// Reference data.
inline constexpr uint32_t kProcessBodyFileLoadFailed = 0xA000000C;  // "Fail to load body configuration file."

}  // namespace engine

// Writer results of the action engine and the writer agent: signed 32-bit, like the results of
// the writer command layer they are mixed with (texts through C_USBWriterAgent::GetErrorString).
namespace engine {

inline constexpr int32_t kActionOk = 0;
inline constexpr int32_t kActionUserBreak = 86;   // the progress callback asked to stop
inline constexpr int32_t kActionNoBuffer = -101;  // no such buffer, or a range outside it
inline constexpr int32_t kActionBlankCheckFailed = 81;
inline constexpr int32_t kActionVerifyFailed = 83;
inline constexpr int32_t kActionFileNotOpen = 259;  // also the missing buffer of some writer actions
inline constexpr int32_t kActionFileReadFailed = 260;
inline constexpr int32_t kActionFileWriteFailed = 261;
inline constexpr int32_t kActionFileSeekFailed = 262;
inline constexpr int32_t kActionAllChipsFailed = -1;  // a software check found every chip failed
inline constexpr int32_t kActionNotImplemented = 24;  // "Function is not implemented."
inline constexpr int32_t kAgentBadArgument = -1;      // the writer agent refused an argument
inline constexpr int32_t kAgentInvalidParameter = 6;  // "Invalid parameter.": a range outside a block

// The gang actions and the writer agent's OTP operations.
inline constexpr int32_t kAgentNoChipSelected = 6;    // "Invalid parameter.": no chip 0-7 in the mask
inline constexpr int32_t kAgentNotInitialized = 258;  // "Not initialize.": no body, or no writer
inline constexpr int32_t kAgentStatusUnreadable = 80;  // the status block could not be read
inline constexpr int32_t kAgentBoardIdMismatch = 84;   // "OTP board ID fail."

}  // namespace engine

// Process results of the writer process and the runs (texts through C_ProcessErrorText).
namespace engine {

inline constexpr uint32_t kProcessSerialNumberFileLoadFailed = 0xA000000A;  // "Fail to load serial number file."
inline constexpr uint32_t kProcessConfigurationReadFailed = 0xA0000120;     // "Fail to read the configuration file."

}  // namespace engine
