// The settings record at the start of a configuration file's decoded content: the agent's whole
// download set-up, tagged "QVFZ", with a byte sum over the whole content. Little-endian, most
// fields unaligned; texts are zero-padded, and a text that fills its field has no terminating 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

struct tagWriterConfiguration {
    static constexpr uint32_t kSize = 3072;
    static constexpr uint8_t kVersion = 7;
    static constexpr char kTag[4] = {'Q', 'V', 'F', 'Z'};
    static constexpr uint32_t kCheckSumOffset = 0x005;
    static constexpr uint32_t kShortText = 32;
    static constexpr uint32_t kLongText = 64;
    using ShortText = std::array<char, kShortText>;
    using LongText = std::array<char, kLongText>;

    std::array<char, 4> szTag{};        // 0x000
    uint8_t byVersion = 0;              // 0x004
    uint32_t dwCheckSum = 0;            // 0x005
    ShortText szBodyName{};             // 0x009
    LongText szFileName{};              // 0x029: "name.ext"; empty without a program file
    uint32_t dwFileSize = 0;            // 0x069
    uint32_t dwFileCheckSum = 0;        // 0x06D
    uint8_t byConfigurationType = 0;    // 0x071: 1, 2 or 3
    uint32_t dwStartAddress = 0;        // 0x080
    uint32_t dwEndAddress = 0;          // 0x084
    uint8_t byOnlineMode = 0;           // 0x088
    uint8_t byErase = 0;                // 0x089
    uint8_t byBlankCheck = 0;           // 0x08A
    uint8_t byProgram = 0;              // 0x08B
    uint8_t byVerify = 0;               // 0x08C
    uint8_t bySecure = 0;               // 0x08D
    uint8_t byADTrim = 0;               // 0x08E
    uint8_t bySerialNumber = 0;         // 0x08F
    uint8_t byProgramLimit = 0;         // 0x090
    uint8_t byOSCTrim = 0;              // 0x091
    uint32_t dwOSCTrimFrequency = 0;    // 0x092
    uint8_t byOSCTrimPositive = 0;      // 0x096: percent x 10
    uint8_t byOSCTrimNegative = 0;      // 0x097
    uint8_t byLowVDDVerify = 0;         // 0x098
    uint8_t byExtBridge = 0;            // 0x099
    uint32_t dwLanguageID = 0;          // 0x09A
    uint16_t wExtBridgeCheckBusy = 0;   // 0x09E
    uint32_t dwExtBridgeTimeout = 0;    // 0x0A0
    uint16_t wVDDIdealValue = 0;        // 0x0AE
    uint32_t dwVDDVoltage = 0;          // 0x0B0
    uint8_t byRefVoltageIndex = 0;      // 0x0B4
    uint32_t dwTargetVoltage = 0;       // 0x0B5
    uint8_t byInternalCLKIndex = 0;     // 0x0B9
    uint8_t bySHCLKIndex = 0;           // 0x0BA
    uint8_t byADCLKIndex = 0;           // 0x0BB
    uint16_t wThresholdWhole = 0;       // 0x0BC
    uint16_t wThresholdFraction = 0;    // 0x0BE
    uint32_t dwADValue = 0;             // 0x0C0
    uint16_t wChargeTime = 0;           // 0x0C5
    uint8_t bySerialActualSize = 0;     // 0x0C7
    uint32_t dwSerialDataOffset = 0;    // 0x0C8
    uint32_t dwSerialDataSize = 0;      // 0x0CC
    uint8_t bySerialLength = 0;         // 0x150
    uint8_t bySerialType = 0;           // 0x151
    uint32_t dwSerialStartAddress = 0;  // 0x152
    uint32_t dwSerialCSVVersion = 0;    // 0x156
    uint8_t byOTPLED = 0;               // 0x15B
    uint32_t dwOTPLEDNumber = 0;        // 0x15C
    uint32_t dwProgramLimitCount = 0;   // 0x160
    ShortText szTopSideMark{};          // 0x164
    ShortText szPassword{};             // 0x184: the mass-production password
    ShortText szDeviceWriterID{};       // 0x1A4
    ShortText szOldWriterID{};          // 0x1C4
    ShortText szNewWriterID{};          // 0x1E4
    LongText szTitle{};                 // 0x204
    LongText szLogoFileName{};          // 0x244

    // The record's bytes at out (kSize of them); every byte not named above is 0.
    void Store(uint8_t* out) const;
    // The record from kSize bytes.
    static tagWriterConfiguration Load(const uint8_t* in);
    // Stores the checksum of a decoded content (at least kSize bytes, below 4 GB) in its record:
    // the byte sum of the whole content with the checksum's own four bytes taken as 0.
    static void Seal(uint8_t* content, size_t size);

    // A text field up to its first 0 or its whole width.
    template <size_t N>
    static std::string Text(const std::array<char, N>& field) {
        size_t n = 0;
        while (n < N && field[n] != '\0') {
            ++n;
        }
        return std::string(field.data(), n);
    }
    // Puts the text into the field, zero-padded; false, with the field unchanged, when it does not
    // fit.
    template <size_t N>
    static bool SetText(std::array<char, N>& field, const std::string& text) {
        if (text.size() > N) {
            return false;
        }
        field.fill('\0');
        std::copy(text.begin(), text.end(), field.begin());
        return true;
    }
};
