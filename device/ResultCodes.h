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
// Device agent: the writer was unplugged; its command is not tried again.
inline constexpr int32_t kWriterGone = 0x48F;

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

// Mass-storage device manager and pass-through device (legacy writers): unsigned, system-style.
inline constexpr uint32_t kMsOk = 0;
inline constexpr uint32_t kMsPassThroughFailed = 1;  // three failed tries; the error is in the last error word
inline constexpr uint32_t kMsNoDevice = 2;           // no board listed, or the unit cannot be opened
inline constexpr uint32_t kMsInvalidHandle = 3;
inline constexpr uint32_t kMsBufferTooSmall = 5;
inline constexpr uint32_t kMsInvalidParameter = 6;  // no device string, or a negative data length
inline constexpr uint32_t kMsRequestPending = 8;    // an ASPI request still pending after its wait
inline constexpr uint32_t kMsBadDeviceType = 10;
inline constexpr uint32_t kMsWrongAccessCode = 11;
inline constexpr uint32_t kMsBadTableType = 12;
inline constexpr uint32_t kMsBadAuthorizeType = 13;

// What the standard commands make of a CHECK CONDITION with empty sense.
inline constexpr uint32_t kUnitNotReady = 5;        // TEST UNIT READY
inline constexpr uint32_t kInquiryEmptySense = 6;   // INQUIRY
inline constexpr uint32_t kWriteProtected = 7;      // write-protect test: protected
inline constexpr uint32_t kWritable = 8;            // write-protect test: writable
inline constexpr uint32_t kWriteTestEmptySense = 9;
inline constexpr uint32_t kTableEmptySense = 10;    // drive-information table read

// Recognition.
inline constexpr uint32_t kAuthWrongAnswer = 1;    // long variant: the board's answer differs
inline constexpr uint32_t kAuthShortFailed = 2;    // short variant: wrong answer or failed command

// Sense codes of a CHECK CONDITION.
inline constexpr uint32_t kSenseEmpty = 0x8001;
inline constexpr uint32_t kSenseInvalidField = 0x8004;
inline constexpr uint32_t kSenseUnknown = 0x8FFF;

// Writer command layer, legacy board commands: signed, like the layer's other results.
inline constexpr int32_t kLegacyOk = 0;
inline constexpr int32_t kLegacyFileFailed = 1;       // file cannot be opened, read, written or is empty
inline constexpr int32_t kLegacyBlankCheckFailed = 81;
inline constexpr int32_t kLegacyNoTransfer = -1;      // a read of size 0 (0xFFFFFFFF)
inline constexpr uint32_t kPowerPinReadFailed = 0xFFFFFFFF;
// ConnectDevice's writer state.
inline constexpr int32_t kLegacyStateNone = 0;
inline constexpr int32_t kLegacyStateFound = 1;
inline constexpr int32_t kLegacyStateNoBoard = 3;

}  // namespace device
