// The device-information part of a download image: what the writer's firmware needs to program
// the selected body on its own. Two records lie one after the other: the device parameter record
// (256 little-endian 16-bit words, built before the image and kept in the agent object) and the
// download information record (352 bytes, built with the image), followed by the program-range
// table of the image builder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace engine {

// The device parameter record.
inline constexpr uint32_t kDeviceParameterWords = 256;
inline constexpr uint32_t kDeviceParameterSize = kDeviceParameterWords * 2;
// Words the image builder fills in or replaces.
inline constexpr uint32_t kDevWordProgramRangeCount = 94;
inline constexpr uint32_t kDevWordProgramChecksum = 105;  // four words, one byte each
inline constexpr uint32_t kDevWordModeWord = 207;
inline constexpr uint32_t kDevWordTopSideMark = 208;  // sixteen characters
inline constexpr uint32_t kTopSideMarkLength = 16;
// Slots of the record's lists; longer lists are cut to them.
inline constexpr uint32_t kDevProgramRangeSlots = 15;
inline constexpr uint32_t kDevCheckIDSlots = 5;
inline constexpr uint32_t kDevSecureCheckSlots = 5;
// The clock the writer divides for the body's clocks.
inline constexpr uint64_t kWriterClock = 24000000;

// The download information record, at twice the number of parameter words into the part.
inline constexpr uint32_t kDownloadInfoSize = 352;
inline constexpr uint32_t kHardwareCheckSumSlots = 8;

}  // namespace engine

struct tagDownloadInfo {
    uint32_t dwProgramLimitCount = 0;  // 0
    uint8_t byActionBits = 0;          // 4: bit 0 serial number, bit 1 external bridge
    uint8_t bySuperSpeedMode = 0;      // 8
    uint8_t bySerialActualSize = 0;    // 9
    uint16_t wCSVVersion = 0;          // 10
    uint32_t dwCRCBlankCheckCheckSum = 0;
    std::array<char, 128> szTextShow{};        // 16
    uint16_t wADTrimValue = 0;                 // 144
    uint16_t wADTrimThreshold = 0xFFFF;        // 146: whole volts in the high byte
    std::array<uint8_t, 8> byVoltages{};       // 148: four {hundredths, volts} pairs
    std::array<uint8_t, 4> byADTrimIndexes{};  // 156: reference, SH clock, AD clock, internal clock
    uint8_t bySupportSpaceCheck = 0;           // 160
    uint8_t byRWMHCLKDelayEnable = 0;          // 161
    uint8_t bySerialLength = 0;                // 163
    uint32_t dwSerialStartAddress = 0;         // 164
    uint32_t dwSerialCount = 0;                // 168
    std::array<uint8_t, 4> bySecurity{};       // 172: POR enable, fast verify, byte covered, verify value
    std::array<char, 16> szVersion{};          // 176
    uint8_t byPageModeForce = 0;               // 192
    uint8_t byCheckVirtualBodyID = 0;          // 193
    uint8_t byDelayBeforeStopBit = 0;          // 194
    uint8_t bySerialType = 0;                  // 195
    uint32_t dwOSCTrimFrequency = 0;           // 196
    uint8_t byOSCTrimPositive = 0xFF;          // 200: percent x 10
    uint8_t byOSCTrimNegative = 0xFF;          // 201
    uint16_t wOTPLEDOn = 0;                    // 202
    uint32_t dwOTPLEDNumber = 0;               // 204
    uint32_t dwMemorySize = 0;                 // 208
    uint32_t dwMemoryStartAddress = 0;         // 212
    uint16_t wWriteEndMicroSecDelay = 0;       // 216
    std::array<uint8_t, 2> byLowVDDVerify{};   // 218: {hundredths, volts}
    uint32_t dwHardwareCheckSumCount = 0;      // 220
    uint32_t dwHardwareCheckSumMask = 0;       // 224
    uint16_t wADTrimIdealVDD = 0;              // 228
    uint8_t byVerifyOptions = 0;               // 230: bit 0 always, bit 1 low-VDD verify
    uint8_t byScribe2VerifyMode = 0;           // 231
    struct HardwareCheckSum {
        uint32_t dwVerify = 0;
        uint32_t dwBlank = 0;
    };
    std::array<HardwareCheckSum, engine::kHardwareCheckSumSlots> HardwareCheckSums{};  // 232
    uint8_t byOSCTrimAlreadyCheckMode = 0;                                             // 296
    uint8_t byOSCTrimAlreadyPermill = 0;                                               // 297
    uint16_t wExtBridgeCheckBusy = 0;                                                  // 298
    uint32_t dwExtBridgeTimeout = 0;                                                   // 300
    uint32_t dwCRCBlank = 0;                                                           // 304
    uint32_t dwCRCBlankReserved = 0;                                                   // 308
    uint32_t dwCRCProgram = 0;                                                         // 312
    uint32_t dwCRCProgramReserved = 0;                                                 // 316
    uint8_t byRedoTimes = 0;                                                           // 320
    uint16_t wVDDChargeTime = 0;                                                       // 322
    uint32_t dwSupportType1 = 0;                                                       // 324
    uint32_t dwSupportType2 = 0;                                                       // 328
    uint32_t dwTargetIDMask = 0;                                                       // 332
    uint32_t dwHardwareChecksumLoopsetNum = 0;                                         // 336
    uint16_t wModeLatchVdd = 0;                                                        // 340
    uint16_t wModeLatchVpp = 0;                                                        // 342
    uint32_t dwCRCProgramSecured = 0;                                                  // 344
    uint32_t dwCRCProgramReservedSecured = 0;                                          // 348

    // The record's bytes at out (kDownloadInfoSize of them); every byte not named above is 0.
    void Store(uint8_t* out) const;
    // The record from kDownloadInfoSize bytes.
    static tagDownloadInfo Load(const uint8_t* in);
};

namespace engine {

// A decimal voltage text as {hundredths, volts}: the whole part and the fraction x 100, rounded;
// each kept in a byte (volts above 255 keep their low byte). An empty text or no number gives
// {0, 0}.
std::array<uint8_t, 2> VoltagePair(const char* text);

// A text of the parameter record, kept as 16-bit characters: the low byte of each of at most
// Count characters from At, up to the first 0.
std::string LowByteText(const uint8_t* At, uint32_t Count);

}  // namespace engine
