// Result codes of the writer device layer, grouped by who gives them. The wrapper and the command
// layer return signed 32-bit results (0 = success); codes written in hex are the same bits seen
// as a signed number, so a log line's "0x%08X" shows them as written here. The on-line process's
// finish codes are the unsigned values its status table holds.
//
// A new group goes below the last one, with a comment that says who gives its codes.
#pragma once

#include <cstdint>

namespace device {

// Device-agent wrapper: a device, its command interface or the agent is not there.
inline constexpr int32_t kSerialNotListed = 6;     // no listed writer has the serial (by serial)
inline constexpr int32_t kNoCommandInterface = 9;  // the open device gives no command interface
inline constexpr int32_t kAgentNotCreated = 16;    // the library or its factory is missing
inline constexpr int32_t kNoSuchDevice = 17;       // not listed, not open, or cannot be opened

// Writer command layer: failures it finds itself, not the agent or the writer.
inline constexpr int32_t kStepProtocolError = 1;   // stepped operations: a wrong step echo
inline constexpr int32_t kInvalidArgument = 0x57;  // a data length without a buffer
// On-line process: a wrong step echo, or no done mark before the deadline.
inline constexpr int32_t kOnlineProcessFailed = static_cast<int32_t>(0xA0000007u);
// Write with read-back: the bytes read back differ from those written.
inline constexpr int32_t kVerifyFailed = static_cast<int32_t>(0xA0000200u);

// On-line process: the finish codes of its result table (unsigned, as the table holds them).
inline constexpr uint32_t kOnlineCheckIdError = 0xA0000140;
inline constexpr uint32_t kOnlineEraseError = 0xA0000141;
inline constexpr uint32_t kOnlineBlankCheckError = 0xA0000142;
inline constexpr uint32_t kOnlineProgramError = 0xA0000143;
inline constexpr uint32_t kOnlineVerifyError = 0xA0000144;
inline constexpr uint32_t kOnlineSecureError = 0xA0000145;
inline constexpr uint32_t kOnlineSerialNumberError = 0xA0000146;
inline constexpr uint32_t kOnlineTrimError = 0xA0000147;
inline constexpr uint32_t kOnlineUploadError = 0xA0000148;
inline constexpr uint32_t kOnlineProgramLimitError = 0xA0000149;
inline constexpr uint32_t kOnlineChipSecured = 0xA000014A;
inline constexpr uint32_t kOnlineChipOtherVersion = 0xA000014B;
inline constexpr uint32_t kOnlineBoardError = 0xA000014C;
inline constexpr uint32_t kOnlineChipCheckError = 0xA000014D;
inline constexpr uint32_t kOnlineFileError = 0xA000014E;     // program, header or image file
inline constexpr uint32_t kOnlineUnknownError = 0xAFFFFFFF;  // also a finish index without a record

}  // namespace device
