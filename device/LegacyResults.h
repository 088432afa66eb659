// Result codes of the legacy writer road: the mass-storage device manager, the pass-through device,
// recognition, the ASPI stand-in (unsigned, system-style) and the legacy board commands of the
// writer command layer (signed, command-layer results).
#pragma once

#include <cstdint>

namespace device {

// Manager and pass-through device.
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

// Legacy board commands (writer command layer).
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
