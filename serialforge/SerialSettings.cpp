/*
 * Turns typed texts into numbers, judges a settings block against an ordered list of rules, and
 * moves the block to and from an ini file. Input is judged in two stages: CheckInputField accepts
 * or refuses one text by the limits of its own field, and CheckSerialSettingsRefusal then looks at
 * how the finished values fit together. The order of the rules matters, since later ones compute
 * with values that earlier ones have already limited. Loading and saving share one key table and
 * judge nothing; KeepsStoredSettings decides whether a loaded block may be shown.
 */
#include "serialforge/SerialSettings.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "foundation/common/CLString.h"
#include "foundation/common/TextHelpers.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "serialforge/SerialLog.h"

namespace serialforge {
namespace {

constexpr char kSection[] = "SETTING";
constexpr char kSettingsFileName[] = "SN_SETTING.ini";
// The serial data of a download holds at most this many hexadecimal digits.
constexpr double kSerialDigitBudget = 1572864;

// A text of decimal digits only, read without overflow; nothing when it is empty, holds anything
// else or does not fit 64 bits.
std::optional<uint64_t> DecimalValue(const std::string& text) {
    if (text.empty() || !foundation::IsDecimalString(text.c_str()))
        return std::nullopt;
    uint64_t value = 0;
    // from_chars reports a number too large for 64 bits as an error rather than wrapping:
    // 18446744073709551616 gives nothing. The end pointer must also reach the end of the text, so
    // a partly read text is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<uint32_t> HexValue(const std::string& text, const CFusewrightCommon& common) {
    // More than eight significant digits would not fit 32 bits.
    const size_t first = text.find_first_not_of('0');
    // Leading zeros do not count: 00000001E0 has ten characters but three significant digits and
    // passes, while 100000000 has nine and is refused. A text of zeros alone has no significant
    // digit and skips the test.
    if (first != std::string::npos && text.size() - first > 8)
        return std::nullopt;
    int error = 0;
    const uint32_t value = common.String2Hex(C_CLString(text), &error);
    if (error != 0)
        return std::nullopt;
    return value;
}

struct StoredKey {
    const char* name;
    uint32_t SerialSettings::*field;
};
// Loading and saving both walk this table, so a row added here is read and written without other
// changes. Renaming a key leaves the value stored under the old name unread.
constexpr StoredKey kStoredKeys[] = {
    {"SN_SIZE", &SerialSettings::dwSize},
    {"SN_TARGADDR", &SerialSettings::dwTargetAddress},
    {"SN_TOTALNUMS", &SerialSettings::dwTotalNumbers},
    {"SN_STARTFROM", &SerialSettings::dwStartFrom},
    {"SN_END", &SerialSettings::dwEnd},
    {"SN_SERIALTYPE", &SerialSettings::dwSerialType},
    {"SN_SEQUENTIALSTEP", &SerialSettings::dwSequentialStep},
    {"SN_ACTUALSIZE", &SerialSettings::dwActualSize},
};

}  // namespace

namespace {

// The most numbers a list of serial numbers of a listed size can hold.
uint32_t MaxTotalNumbers(uint32_t size) {
    // Each number takes two hexadecimal digits a byte: size 32 allows 1572864 / 64 = 24576
    // numbers, size 2 allows 393216. The size must not be 0, which the size rule in Refusal rules
    // out before the count is tested.
    return static_cast<uint32_t>(kSerialDigitBudget / (2.0 * size));
}

SettingsRefusal Refusal(const SerialSettings& block) {
    if (std::find(std::begin(kSizes), std::end(kSizes), block.dwSize) == std::end(kSizes))
        return SettingsRefusal::kSize;
    if (block.dwTotalNumbers > MaxTotalNumbers(block.dwSize))
        return SettingsRefusal::kTotalNumbers;
    if (block.dwEnd <= block.dwStartFrom)
        return SettingsRefusal::kEndNotAboveStart;
    // The end is above the start by now, so the subtraction cannot wrap. Both ends count, hence
    // the + 1, and 64 bits are needed because 0 to 4294967295 holds 4294967296 values.
    const uint64_t range = uint64_t{block.dwEnd} - block.dwStartFrom + 1;
    if (range < block.dwTotalNumbers)
        return SettingsRefusal::kRangeBelowTotal;
    const bool sequential = block.dwSerialType == kSerialTypeSequential;
    // The division drops the remainder: 0 to 39 holds 40 values and allows 20 sequential numbers,
    // while 0 to 38 holds 39, halves to 19 and is refused for 20.
    if (sequential && range / 2 < block.dwTotalNumbers)
        return SettingsRefusal::kSequentialRange;
    if (block.dwSerialType != kSerialTypeRandom && !sequential)
        return SettingsRefusal::kType;
    // Stays ahead of the end's rule, so that an actual size of 0, for which MostActualSizeHolds
    // gives 0, is refused as an actual size and not as an end that is too large.
    if (block.dwActualSize < 1 || block.dwActualSize > block.dwSize)
        return SettingsRefusal::kActualSize;
    // A text keeps only the digits of its actual size: a larger value would lose its high digits
    // and read as a number of another batch.
    if (block.dwEnd > MostActualSizeHolds(block.dwActualSize))
        return SettingsRefusal::kEndAboveActualSize;
    // Last, so that a block any other rule refuses is refused by that rule. The product of two
    // 32-bit values and a 32-bit start fit 64 bits. A stored block may hold a count of 0, which
    // makes no value to pass the end.
    if (sequential && block.dwTotalNumbers > 0 &&
        uint64_t{block.dwStartFrom} + uint64_t{block.dwSequentialStep} * (block.dwTotalNumbers - 1) >
            block.dwEnd)
        return SettingsRefusal::kSequentialPassesEnd;
    return SettingsRefusal::kNone;
}

}  // namespace

uint32_t MostActualSizeHolds(uint32_t actualSize) {
    // Shifting a 32-bit value by 32 bits or more is undefined, so sizes from 4 up are answered
    // without the shift.
    return actualSize >= 4 ? UINT32_MAX : (1u << (8 * actualSize)) - 1;
}

SettingsRefusal CheckSerialSettingsRefusal(const SerialSettings& block) {
    Log(2,
        "=> CheckSerialSettings(), dwSize = %u, dwTotalNumbers = %u, dwStartFrom = %u, dwEnd = %u, "
        "dwSerialType = %u, dwSequentialStep = %u, dwActualSize = %u",
        block.dwSize, block.dwTotalNumbers, block.dwStartFrom, block.dwEnd, block.dwSerialType,
        block.dwSequentialStep, block.dwActualSize);
    const SettingsRefusal refusal = Refusal(block);
    // The refusal is logged as its position in the enum, 0 for kNone, so a reason inserted in the
    // middle renumbers the later ones in the log.
    Log(2, "<= CheckSerialSettings(), bRetVal = %d, refusal = %d", refusal == SettingsRefusal::kNone ? 1 : 0,
        static_cast<int>(refusal));
    return refusal;
}

// Needs the same block the refusal came from, because the limits named in two of the texts are
// worked out again from its size and actual size.
std::string RefusalReason(SettingsRefusal refusal, const SerialSettings& block) {
    switch (refusal) {
        case SettingsRefusal::kSize:
            return "Size must be 2, 4, 8, 16, 32 or 64.";
        case SettingsRefusal::kTotalNumbers:
            return "Total Numbers is above " + std::to_string(MaxTotalNumbers(block.dwSize)) +
                   " for this size.";
        case SettingsRefusal::kEndNotAboveStart:
            return "End must be above Start From.";
        case SettingsRefusal::kRangeBelowTotal:
            return "The range from Start From to End holds fewer values than Total Numbers.";
        case SettingsRefusal::kSequentialRange:
            return "A sequential list needs a range of at least twice Total Numbers.";
        case SettingsRefusal::kSequentialPassesEnd:
            return "The last sequential value, Start From + Sequential Step x (Total Numbers - 1), passes End.";
        case SettingsRefusal::kActualSize:
            return "Actual Size must not be above Size.";
        case SettingsRefusal::kEndAboveActualSize: {
            char text[96];
            std::snprintf(text, sizeof text, "End is above %u, the most that Actual Size %u holds.",
                          MostActualSizeHolds(block.dwActualSize), block.dwActualSize);
            return text;
        }
        case SettingsRefusal::kNone:
        case SettingsRefusal::kType:
            break;
    }
    return std::string();
}

bool KeepsStoredSettings(const SerialSettings& block) {
    const SettingsRefusal refusal = CheckSerialSettingsRefusal(block);
    // These two refusals come from the last two rules, so either one means that the earlier rules
    // passed. An end of 10000000 with an actual size of 2, which holds 65535 at most, is kept this
    // way.
    return refusal == SettingsRefusal::kNone || refusal == SettingsRefusal::kEndAboveActualSize ||
           refusal == SettingsRefusal::kSequentialPassesEnd;
}

std::optional<uint32_t> CheckInputField(int id, const std::string& text, const std::string& startText,
                                        const CFusewrightCommon& common) {
    if (id == kFieldTargetAddress) {
        const std::optional<uint32_t> value = HexValue(text, common);
        // The limit itself is refused, so the largest target is 99999998, typed as 5F5E0FE.
        if (!value || *value >= kFieldLimit)
            return std::nullopt;
        return value;
    }
    const std::optional<uint64_t> value = DecimalValue(text);
    if (!value || *value >= kFieldLimit)
        return std::nullopt;
    const uint32_t v = static_cast<uint32_t>(*value);
    switch (id) {
        case kFieldTotalNumbers:
        case kFieldSequentialStep:
        case kFieldActualSize:
            return v > 0 ? std::optional<uint32_t>(v) : std::nullopt;
        case kFieldStartFrom:
            return v;
        case kFieldEnd: {
            // A start text that is no number compares as 0; Export checks it before the end.
            const uint64_t start = DecimalValue(startText).value_or(0);
            // The start is compared in 64 bits, so one too large for its own field, such as
            // 5000000000, still refuses the end instead of wrapping to a smaller number.
            return v > 0 && v > start ? std::optional<uint32_t>(v) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::string FieldMessage(int id) {
    switch (id) {
        case kFieldTargetAddress:
            return "The input string of Target Address is illegal, please check.";
        case kFieldTotalNumbers:
            return "The input string of \"Total Numbers\" is illegal, please check.";
        case kFieldStartFrom:
            return "The input string of \"Start From\" is illegal, please check.";
        case kFieldEnd:
            return "The input string of \"End\" is illegal, please check.";
        case kFieldSequentialStep:
            return "The input string of \"Sequential Step\" is illegal, please check.";
        case kFieldActualSize:
            return "The input string of \"Actual Size\" is illegal, please check.";
        default:
            return std::string();
    }
}

std::string SettingsFilePath() {
    const std::string programFolder = platform::ProgramFolder();
    // The program folder already ends with a separator, so the name is simply appended, while the
    // registry file's folder needs the slash. With no user registry file the program folder is the
    // answer even when it cannot be written.
    if (!programFolder.empty() && access(programFolder.c_str(), W_OK) == 0)
        return programFolder + kSettingsFileName;
    const std::string userRegistry = platform::RegistryFile(platform::Hive::CurrentUser);
    if (userRegistry.empty())
        return programFolder + kSettingsFileName;
    return platform::FolderOf(userRegistry) + "/" + kSettingsFileName;
}

SerialSettings LoadSerialSettings(const std::string& path) {
    Log(2, "=> LoadSerialSettings(), path = %s", path.c_str());
    SerialSettings block;
    for (const StoredKey& key : kStoredKeys) {
        // The value passes through int both ways: SaveSerialSettings writes 4294967295 as -1, and
        // a -1 read here converts back to 4294967295.
        block.*key.field = platform::GetPrivateProfileInt(kSection, key.name,
                                                          static_cast<int>(block.*key.field), path.c_str());
    }
    Log(2, "<= LoadSerialSettings()");
    return block;
}

bool SaveSerialSettings(const std::string& path, const SerialSettings& block) {
    Log(2, "=> SaveSerialSettings(), path = %s", path.c_str());
    // The user's settings folder may not exist yet; it is the user's alone.
    platform::MakeFolders(platform::FolderOf(path), 0700);
    // One save for all the keys, so that a kill leaves the earlier settings or the new ones whole.
    std::vector<platform::ProfileKeyValue> values;
    for (const StoredKey& key : kStoredKeys)
        values.push_back({key.name, std::to_string(static_cast<int>(block.*key.field))});
    const bool saved = platform::WritePrivateProfileKeys(kSection, values, path);
    Log(2, "<= SaveSerialSettings(), bRetVal = %d", saved ? 1 : 0);
    return saved;
}

}  // namespace serialforge
