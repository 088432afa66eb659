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

// The device parameter record: what the writer's firmware needs of the body and the set-up, one
// 16-bit value per word (32-bit values as two words, low first). Words no field names are 0.
struct tagDeviceParameterSetting {
    struct Range {
        uint32_t dwStart = 0;
        uint32_t dwLength = 0;  // end - start + 1
    };
    struct CheckID {
        uint32_t dwAddress = 0;
        uint32_t dwBodyID = 0;
    };
    uint16_t wFormat = 1;                          // word 0
    uint16_t wVDDStepIndex = 0;                    // 3
    uint16_t wVPPStepIndex = 0;                    // 4: for the 1-to-8 adaptor
    uint16_t wNormalModeCode = 0;                  // 5: 6 normal mode, else 7
    uint16_t wClockDivider = 0;                    // 6: the writer's clock / the body's
    uint16_t wWord7 = 8;                           // 7
    uint16_t wPageMode = 0;                        // 8
    uint16_t wSectorSize = 512;                    // 9
    uint16_t wMCUSpecialMode = 0;                  // 20
    uint16_t wSPlusOTPMode = 0;                    // 21
    uint16_t wProgramWithVerify = 0;               // 22
    uint16_t wReadOTPVPPOn = 0;                    // 23
    uint16_t wMemoryType = 0;                      // 24
    uint16_t wCheckIDExtra = 0;                    // 25
    uint16_t wCheckIDCount = 0;                    // 26
    uint16_t wProgramOTPCount = 0;                 // 27
    uint16_t wQuickBlankCheckCount = 0;            // 28
    uint16_t wStandAloneNeedReadBeforeAction = 0;  // 29
    uint16_t wProgramRangeCount = 0;               // 30
    uint16_t wActionBits = 0;      // 31: blank check, program, verify, erase, ID, secure, -, upload
    uint16_t wReadSleepTime = 0;   // 32
    uint16_t wWriteSleepTime = 0;  // 33
    std::array<Range, engine::kDevProgramRangeSlots> ProgramRanges{};  // 34
    uint16_t wImageProgramRangeCount = 0;                              // 94
    uint16_t wStandAloneReadLength = 0;                                // 98
    uint16_t wSecurityCheckValue = 0;                                  // 100
    uint16_t wStandAloneNeedOffset = 0;                                // 102
    uint32_t dwStandAloneProgramOffset = 0;                            // 103
    std::array<uint16_t, 4> wProgramChecksumBytes{};                   // 105: least significant first
    uint16_t wIsHDBFile = 0;                                           // 109
    std::array<CheckID, engine::kDevCheckIDSlots> CheckIDs{};          // 138
    uint32_t dwSecurityAddress = 0;                                    // 160
    uint16_t wSecurityBitPos = 0;                                      // 162
    uint16_t wVerifyVDDSpecialMode = 0;                                // 164
    std::array<uint16_t, 3> wVerifyVDDStepIndexes{};                   // 165
    uint16_t wQuickSecureCheckCount = 0;                               // 168
    std::array<Range, engine::kDevSecureCheckSlots> SecureChecks{};    // 170
    uint16_t wMTPProgramMode = 0;                                      // 192
    uint16_t wReadClockDivider = 0;                                    // 193
    uint16_t wReadVDDStepIndex = 0;                                    // 194
    uint16_t wReadVPPStepIndex = 0;                                    // 195
    uint16_t wWriteEndDelayCycles = 0;                                 // 196
    uint16_t wReadEndDelayCycles = 0;                                  // 197
    uint16_t wSCKLowEn = 0;                                            // 198
    uint16_t wDelayAfterReset = 0;                                     // 199
    uint16_t wDelayAfterEnterMode = 0;                                 // 200
    uint16_t wOpenSocketDetect = 0;                                    // 201
    uint16_t wWriterCMDAfterVDDVPPOn = 0;                              // 202
    uint16_t wVPPOnDelayAfterVDDOn = 0;                                // 203
    uint16_t wEraseCount = 0;                                          // 204
    uint16_t wFPGATimeout = 0;                                         // 205
    uint16_t wRetryCount = 0;                                          // 206
    uint16_t wModeWord = 0;                                            // 207
    std::array<uint16_t, engine::kTopSideMarkLength> wTopSideMark{};   // 208: one character a word
    std::array<uint16_t, 8> wCheckSumText{};                           // 224: "%08x", one character a word
    std::array<uint16_t, 24> wStatusTail{};  // 232: bytes 464-511 of the writer's status block

    // The record's bytes at out (kDeviceParameterSize of them).
    void Store(uint8_t* out) const;
    // The record from kDeviceParameterSize bytes.
    static tagDeviceParameterSetting Load(const uint8_t* in);
};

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
