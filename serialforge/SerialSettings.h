// The generator's settings block, the checks of its six typed fields and of the block as a whole,
// and the settings file SN_SETTING.ini that remembers the block between runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CFusewrightCommon;

namespace serialforge {

enum SerialType : uint32_t { kSerialTypeRandom = 0, kSerialTypeSequential = 1 };

// The list file's version, written as its fifth line.
inline constexpr uint32_t kCsvVersion = 1001;

struct SerialSettings {
    uint32_t dwSize = 32;              // serial number length in bytes
    uint32_t dwTargetAddress = 0x1E0;  // where the serial number goes in the chip
    uint32_t dwTotalNumbers = 20;
    uint32_t dwStartFrom = 0;  // first value (sequential) or offset (random)
    uint32_t dwEnd = 10000000;
    uint32_t dwSerialType = kSerialTypeRandom;
    uint32_t dwSequentialStep = 2;
    uint32_t dwActualSize = 10;  // significant bytes of each serial number
    uint32_t dwCSVVersion = kCsvVersion;

    bool operator==(const SerialSettings&) const = default;
};

// The sizes the size list offers, in its order.
inline constexpr uint32_t kSizes[] = {2, 4, 8, 16, 32, 64};

// Why the block check refuses a block, in the order of its rules.
enum class SettingsRefusal {
    kNone,
    kSize,          // not a listed size
    kTotalNumbers,  // more numbers than the download's serial data can hold
    kEndNotAboveStart,
    kRangeBelowTotal,      // fewer values from the start to the end than numbers
    kSequentialRange,      // a sequential range of fewer than twice the numbers, whatever the step
    kType,                 // neither Random nor Sequential
    kActualSize,           // not from 1 to the size
    kEndAboveActualSize,   // an end whose text the actual size cannot hold
    kSequentialPassesEnd,  // the last sequential value lies above the end
};

// The largest value the significant bytes of an actual size (1 and up) hold, all a serial number's
// text keeps of its value: 255 for one byte, 65535 for two, 16777215 for three, and from four bytes
// on every 32-bit value.
uint32_t MostActualSizeHolds(uint32_t actualSize);

// The whole block: a listed size, a count the download's serial data can hold, a range that holds
// the count (for Sequential, half the range, whatever the step, and the last value, start + step x
// (count - 1), not above the end), a known type, an actual size from 1 to the size and an end its
// significant bytes hold (MostActualSizeHolds). The first rule the block breaks.
SettingsRefusal CheckSerialSettingsRefusal(const SerialSettings& block);
inline bool CheckSerialSettings(const SerialSettings& block) {
    return CheckSerialSettingsRefusal(block) == SettingsRefusal::kNone;
}
// The line that tells the user why the block is refused; empty where the user cannot meet the
// refusal (the type comes from its list).
std::string RefusalReason(SettingsRefusal refusal, const SerialSettings& block);
// Whether a block from the settings file is shown as stored: all but those the rules other than
// the end's (what the actual size holds, the sequential list's last value) refuse. A stored block
// whose end those rules refuse stays the user's to correct, and Export refuses it with its reason.
bool KeepsStoredSettings(const SerialSettings& block);

// The typed fields by control id.
enum FieldId : int {
    kFieldTargetAddress = 1001,
    kFieldTotalNumbers = 1002,
    kFieldStartFrom = 1003,
    kFieldEnd = 1004,
    kFieldSequentialStep = 1006,
    kFieldActualSize = 1007,
};

// Every field value stays below this.
inline constexpr uint32_t kFieldLimit = 99999999;

// The value of one field's text, or nothing when the text is not valid for it: the target is
// hexadecimal (either case), the others decimal digits only; each below kFieldLimit, the count,
// step and actual size above 0, the end above 0 and above the value of startText (only End reads
// it). common reads the hexadecimal text.
std::optional<uint32_t> CheckInputField(int id, const std::string& text, const std::string& startText,
                                        const CFusewrightCommon& common);
// The message shown for an invalid field; empty for an unknown id.
std::string FieldMessage(int id);

// SN_SETTING.ini beside the program when its folder can be written, else in the suite's folder of
// the user's settings (beside the user's registry file).
std::string SettingsFilePath();
// The block in the file; each missing key gives its default.
SerialSettings LoadSerialSettings(const std::string& path);
// Writes the eight stored keys (the list version is not stored) in one save of the file. False
// when the file cannot be written.
bool SaveSerialSettings(const std::string& path, const SerialSettings& block);

}  // namespace serialforge
