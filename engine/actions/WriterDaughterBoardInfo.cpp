/*
 * Loads one body description into memory and turns its INI text into numbers, voltage texts, lists
 * and action objects. Load picks the file to read, either the given one or a deciphered copy, and
 * then passes it to one reader per section. Each reader opens the file by path through a
 * SectionReader, and the key tables of the header expand into the plain field reads. Special cases
 * follow the table reads because they use fields just filled. Counts and sizes are limited before
 * anything is built from them, and the outcome is kept as a load status.
 */
#include "engine/actions/WriterDaughterBoardInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/actions/DataFileDecrypter.h"
#include "engine/actions/WriterActionFactory.h"
#include "engine/base/DecimalText.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "platform/Profile.h"
#include "platform/UiService.h"

namespace {

constexpr char kBlanks[] = " \t\r\n";

// Indexed by BodyActionSection, so the order must match the enumerators. The texts are also the
// section names looked up in the file.
const char* const kActionSectionNames[kBodyActionSectionCount] = {
    "WriteToSDC",         "OTPProgram",         "OTPBlankCheck",  "OTPVerify",        "OTPFusewrightVerify",
    "OTPUpload",          "QuickOTPBlankCheck", "QuickOTPVerify", "OTPUploadInfo",    "OTPProgramInfo",
    "OTPProgramSecurity", "OTPErase",           "OTPCheckID",     "OTPSecurityCheck", "MTPErase",
    "OTPLotNoCheck",      "OTPS2Program",
};

// Reads the keys of one section with the profile rules, each value cut to its buffer.
class SectionReader {
public:
    SectionReader(const char* path, const char* section) : path_(path), section_(section) {}

    // The profile call answers with the number of characters copied, without the terminator. A
    // buffer of 32 therefore yields at most 31 characters, and the resize drops the unused rest.
    std::string Text(const char* key, uint32_t buffer, const char* defaultText = "") const {
        std::string value(buffer, '\0');
        const uint32_t n =
            platform::GetPrivateProfileString(section_, key, defaultText, value.data(), buffer, path_);
        value.resize(n);
        return value;
    }
    // The default text goes through the same parse as a value from the file, so a default of "30"
    // gives 30.
    uint32_t Number(const char* key, uint32_t buffer, const char* defaultText = "") const {
        return foundation::StringToUInt(Text(key, buffer, defaultText).c_str());
    }
    // A count of numbered keys: read signed, so that a negative count means none.
    int Count(const char* key) const { return foundation::StringToInt(Text(key, 256).c_str()); }
    // Whether the section holds the key, empty or not.
    bool Has(const char* key) const {
        return section_ != nullptr && path_ != nullptr && platform::FindProfileValue(section_, key, path_);
    }

private:
    // Both pointers are kept, not copied, so the path and section texts must outlive the reader.
    const char* path_;
    const char* section_;
};

// Shifting a 32-bit value by 32 is undefined, hence the separate case for full width. For example,
// 0x1FF with 8 bits gives 0xFF.
uint32_t LowBits(uint32_t value, int bits) {
    return bits >= 32 ? value : value & ((1u << bits) - 1u);
}

// Blanks inside the text stay, and a text of blanks alone gives an empty string.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string LeftTrimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// A ";" that is not the first character starts a comment.
std::string WithoutComment(const std::string& text) {
    const size_t semicolon = text.find(';', 1);
    return semicolon == std::string::npos ? text : text.substr(0, semicolon);
}

// The width in the format is a minimum: "Action%02d" gives Action07 for 7 and Action100 for 100.
std::string KeyName(const char* format, int index) {
    char key[32];
    std::snprintf(key, sizeof key, format, index);
    return key;
}

// Pieces between commas, empty ones included.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return pieces;
        }
        start = comma + 1;
    }
}

// A voltage text: the number of the value with two decimals; no number gives nothing.
bool FormatVoltage(const std::string& value, std::string& text) {
    const char* end = nullptr;
    const double volts = engine::ParseDecimal(value.c_str(), &end);
    // An end pointer still at the start means that no number was read. The caller's text is then
    // untouched, which lets callers choose their own fallback.
    if (end == value.c_str()) {
        return false;
    }
    text = engine::FormatTwoDecimals(volts + 0.00005);
    return true;
}

// Volts to millivolts in the low 16 bits; an empty value (or no number) gives 0xFFFF.
uint16_t Millivolts(const std::string& value) {
    if (value.empty()) {
        return 0xFFFF;
    }
    const double volts = engine::ParseDecimal(value.c_str());  // text without a number gives 0
    // The small addition keeps a value held just below its decimal from losing a millivolt when
    // the fraction is cut: 1.8 becomes about 1800.05 and then 1800.
    const float sum = static_cast<float>(volts + 0.00005);
    const float product = sum * 1000.0f;
    // Converting a float outside the 64-bit range to an integer is undefined. The limit lies just
    // below 2^63, about 9.22e18.
    if (!std::isfinite(product) || std::fabs(product) >= 9.0e18f) {
        return 0xFFFF;  // no integer to take the low bits of
    }
    // Going through the signed type first keeps negative values defined. Larger values wrap: 70 V
    // gives 70000, stored as 70000 - 65536 = 4464.
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(product)) & 0xFFFF);
}

void ReadCheckSums(const SectionReader& in, const char* key, uint8_t count, uint32_t (&sums)[8]) {
    const std::string value = in.Text(key, 256);
    std::fill(std::begin(sums), std::end(sums), 0u);
    // The count only switches the reading on or off; it does not limit how many of the listed
    // values are stored.
    if (value.empty() || count == 0) {
        return;
    }
    const std::vector<std::string> items = SplitAtCommas(Trimmed(WithoutComment(value)));
    for (size_t i = 0; i < items.size(); ++i) {
        // The remainder keeps the index inside the array, so a ninth value would replace the
        // first.
        sums[i % 8] = foundation::StringToUInt(items[i].c_str());
    }
}

}  // namespace

namespace engine {

void ShowConfigError(const char* path, const char* section, const char* key, const char* value) {
    char text[1024];
    std::snprintf(text, sizeof text, "Config Error in '%s':\n[%s] %s = %s", LogText(path), LogText(section),
                  LogText(key), LogText(value));
    platform::ShowMessageBox(text, "Config Error", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

std::string BodyUnreadText(const std::string& bodyName, const DecipherFailure& failure) {
    std::string cause = DecipherFailureText(failure);
    // The sentence needs a cause, so a failure without a text of its own gets a general one.
    if (cause.empty()) {
        cause = "it cannot be deciphered";
    }
    return "The description of body " + bodyName + " cannot be read: " + cause + ".";
}

std::string BodyUnreadText(const std::string& bodyName, const C_WriterDaughterBoardInfo& body) {
    switch (body.GetLoadStatus()) {
        case BodyFileStatus::Missing:
            return "The description of body " + bodyName + " cannot be read: its file " + body.GetFilePath() +
                   " is missing.";
        case BodyFileStatus::NotDeciphered:
            return BodyUnreadText(bodyName, body.GetDecipherFailure());
        // CodeSizeRefused ends here together with the loaded states, so an empty text does not
        // prove that Load succeeded.
        default:
            return std::string();
    }
}

}  // namespace engine

C_WriterDaughterBoardInfo::C_WriterDaughterBoardInfo() = default;

C_WriterDaughterBoardInfo::~C_WriterDaughterBoardInfo() = default;

const char* C_WriterDaughterBoardInfo::ActionSectionName(BodyActionSection section) {
    const int index = static_cast<int>(section);
    // A value outside the enumeration gives an empty name instead of reading past the table.
    return index >= 0 && index < kBodyActionSectionCount ? kActionSectionNames[index] : "";
}

// The section serves directly as the array index, so it must be one of the enumerators.
WriterActionList& C_WriterDaughterBoardInfo::GetActionList(BodyActionSection section) {
    return m_ActionLists[static_cast<int>(section)];
}

void C_WriterDaughterBoardInfo::Note(const std::string& text) {
    engine::Log("**** C_WriterDaughterBoardInfo: %s ****", text.c_str());
    m_loadNotes.push_back(text);
}

uint32_t C_WriterDaughterBoardInfo::Load(const char* path) {
    const bool failed = m_loadStatus == BodyFileStatus::Missing ||
                        m_loadStatus == BodyFileStatus::NotDeciphered ||
                        m_loadStatus == BodyFileStatus::CodeSizeRefused;
    // The readers for reserved ranges and actions append to their lists, so a second pass would
    // double them. A repeated call ignores its path and answers from the stored status.
    if (m_loadStatus != BodyFileStatus::NotLoaded) {
        return failed ? engine::kProcessBodyFileLoadFailed : engine::kProcessOk;
    }
    engine::Log("=> C_WriterDaughterBoardInfo::Load(), path = %s", engine::LogText(path));
    const char* name = path != nullptr ? path : "";
    m_strFilePath = name;
    engine::DataFileState state = engine::DataFileState::Plain;
    // A null result means either a plain file or one that could not be deciphered; only the state
    // tells them apart, which is why it is tested first below.
    const char* copy =
        engine::DecryptDataFile(name, engine::DataFilePassword().c_str(), &state, &m_decipherFailure);
    m_bDecrypted = copy != nullptr;

    // A body that cannot be read keeps every default: its values are read from no file at all.
    const char* file = m_bDecrypted ? copy : name;
    if (state == engine::DataFileState::NotDeciphered) {
        m_loadStatus = BodyFileStatus::NotDeciphered;
        file = "";
    } else if (!m_bDecrypted && foundation::FileExists(name) == 0) {
        m_loadStatus = BodyFileStatus::Missing;
        file = "";
    } else {
        m_loadStatus = m_bDecrypted ? BodyFileStatus::LoadedFromDecrypted : BodyFileStatus::Loaded;
    }

    // The readers run even with an empty path, because the tables hold defaults that differ from
    // the zero the fields start with, such as 5 for DelayAfterReset and 4 for a zero FPGATimeout.
    ReadDeviceInfo(file, "DeviceInfo");
    if (!m_bDecrypted) {
        m_strDeviceName = foundation::GetFileNamePart(name);
    }
    ReadSecurityInfo(file, "SecurityInfo");
    ReadCodeInfo(file, "CodeInfo");
    ReadFusewrightInfo(file, "FusewrightInfo");
    ReadBinaryFileCheckPattern(file, "BinaryFileCheckPattern");
    for (int i = 0; i < kBodyActionSectionCount; ++i) {
        ReadActionSection(file, kActionSectionNames[i], m_ActionLists[i]);
    }
    // Every reader opens the copy again by its path, so it may be deleted only after the last
    // action section.
    if (m_bDecrypted) {
        engine::DeleteDataFileTempFiles();
    }
    // The status was set before ReadCodeInfo ran, so the refusal is applied afterwards. A missing
    // or undeciphered file keeps its own status, which names the earlier cause.
    if (m_bCodeSizeRefused && m_loadStatus != BodyFileStatus::Missing &&
        m_loadStatus != BodyFileStatus::NotDeciphered) {
        m_loadStatus = BodyFileStatus::CodeSizeRefused;
    }

    const bool loaded =
        m_loadStatus == BodyFileStatus::Loaded || m_loadStatus == BodyFileStatus::LoadedFromDecrypted;
    const uint32_t result = loaded ? engine::kProcessOk : engine::kProcessBodyFileLoadFailed;
    if (m_loadStatus == BodyFileStatus::Missing || m_loadStatus == BodyFileStatus::NotDeciphered) {
        // The joined text is a temporary that lives until the end of the full Log call, so its
        // c_str() stays valid for the logging.
        engine::Log("**** C_WriterDaughterBoardInfo::Load(): %s, every value is its default ****",
                    m_loadStatus == BodyFileStatus::Missing
                        ? "no such file"
                        : ("the file cannot be deciphered: " + engine::DecipherFailureText(m_decipherFailure))
                              .c_str());
    }
    engine::Log("<= C_WriterDaughterBoardInfo::Load(), i32RetVal = 0x%08X", result);
    return result;
}

// Expands to one field read per table row. The replacement for zero is applied before the value is
// narrowed: a missing EraseCount becomes 4, while "0x100" is not zero and ends as 0 in its 8 bits.
#define FW_BODY_READ(key, type, bits, buffer, def, zero)   \
    {                                                      \
        uint32_t value = in.Number(#key, buffer, def);     \
        if ((zero) != 0 && value == 0) {                   \
            value = (zero);                                \
        }                                                  \
        m_##key = static_cast<type>(LowBits(value, bits)); \
    }

// The section column of the table is not used here; the text comes from the section that the local
// reader was made for.
#define FW_BODY_READ_TEXT(section, key, buffer) m_##key = in.Text(#key, buffer);

void C_WriterDaughterBoardInfo::ReadDeviceInfo(const char* path, const char* section) {
    const SectionReader in(path, section);
    // The table must be read first: the clock fallback, the offset rule and the body count below
    // all use its fields.
    FW_BODY_DEVICE_INFO_VALUES(FW_BODY_READ)
    m_DeviceName = in.Text("DeviceName", 64);
    if (m_ReadClockFreq == 0) {
        m_ReadClockFreq = m_DefaultClockFreq;
    }
    // The offset counts only when its switch is exactly 1; with any other value the number read
    // from the file is dropped.
    if (m_StandAloneNeedOffset != 1) {
        m_StandAloneProgramOffset = 0;
    }
    // "name,[notice]": the notice loses the character on each side of it.
    m_SupportBodyList.RemoveAll();
    m_SupportBodyNoticeList.RemoveAll();
    // Each pass adds one entry to both lists, even for an absent key, so a name and its notice
    // share the same index.
    for (int i = 0; i < m_SupportWriteBodyCount; ++i) {
        const std::string value = in.Text(KeyName("Body%02d", i).c_str(), 260);
        // The search starts at the second character, so a leading comma does not separate and the
        // whole value becomes the name.
        const size_t comma = value.find(',', 1);
        if (!value.empty() && comma != std::string::npos) {
            // For "AB12,[old]" the comma is at 4, start is 6 and end is 9, which leaves "old". A
            // value ending at its comma has start beyond end and gets an empty notice, since
            // substr would throw there.
            const size_t start = comma + 2;
            const size_t end = value.size() - 1;
            m_SupportBodyList.Add(C_CLString(value.substr(0, comma)));
            m_SupportBodyNoticeList.Add(
                C_CLString(start < end ? value.substr(start, end - start) : std::string()));
        } else {
            m_SupportBodyList.Add(C_CLString(value));
            m_SupportBodyNoticeList.Add(C_CLString());
        }
    }
}

void C_WriterDaughterBoardInfo::ReadSecurityInfo(const char* path, const char* section) {
    const SectionReader in(path, section);
    FW_BODY_SECURITY_INFO_VALUES(FW_BODY_READ)
}

void C_WriterDaughterBoardInfo::ReadCodeInfo(const char* path, const char* section) {
    const SectionReader in(path, section);
    FW_BODY_CODE_INFO_VALUES(FW_BODY_READ)
    // Counted in 64 bits, so that a memory size of 4 GB or more cannot wrap to a small one.
    const uint64_t codeSize = m_CodeSize != 0 ? m_CodeSize : uint64_t{m_MemorySize} * 1024u;
    // Images, blank programs and checksum buffers are made of this size: no writer holds more
    // than its application area, so a larger size is refused rather than allocated.
    m_bCodeSizeRefused = codeSize > engine::kApplicationAreaSize;
    if (m_bCodeSizeRefused) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "CodeSize 0x%llX is larger than the writer's application area of 0x%llX bytes: refused",
                      static_cast<unsigned long long>(codeSize),
                      static_cast<unsigned long long>(engine::kApplicationAreaSize));
        Note(text);
    }
    // From here on the field holds the size in effect, including one derived from MemorySize, so
    // GetCodeSize may differ from the file's text.
    m_CodeSize = m_bCodeSizeRefused ? 0 : static_cast<uint32_t>(codeSize);
    int count = in.Count("ReservedCount");
    // Only the upper end needs a limit, because a negative count never enters the loop.
    if (count > kMaxReservedRanges) {
        Note("ReservedCount " + std::to_string(count) + " cut to " + std::to_string(kMaxReservedRanges));
        count = kMaxReservedRanges;
    }
    for (int i = 0; i < count; ++i) {
        const std::string value = in.Text(KeyName("Reserved%02d", i).c_str(), 256);
        auto* range = new tagReservedInfo;
        const size_t first = value.find(',');
        // Without a comma, substr takes the whole value, and the same number then serves as offset
        // and length. An empty value still adds a range, with both at 0.
        range->offset = foundation::StringToUInt(LeftTrimmed(value.substr(0, first)).c_str());
        if (first == std::string::npos) {
            range->length = range->offset;
        } else {
            const size_t second = value.find(',', first + 1);
            // "0x7F00,0x100,0x00" gives offset 0x7F00, length 0x100 and fill 0. Without a second
            // comma the count is very large and substr stops at the end of the text; the fill then
            // stays 0xFF.
            range->length =
                foundation::StringToUInt(LeftTrimmed(value.substr(first + 1, second - first - 1)).c_str());
            if (second != std::string::npos) {
                range->fill =
                    foundation::StringToUInt(WithoutComment(LeftTrimmed(value.substr(second + 1))).c_str());
            }
        }
        m_ReservedList.Add(range);
    }
}

void C_WriterDaughterBoardInfo::ReadClockList(const char* path, const char* section, const char* keyFormat,
                                              uint8_t count, std::vector<tagBodyClockEntry>& list) {
    const SectionReader in(path, section);
    // The list gets its full size first, so an entry that is skipped below keeps an empty text and
    // 0, and the later entries keep their index.
    list.assign(count, tagBodyClockEntry{});
    for (int i = 0; i < count; ++i) {
        const std::string key = KeyName(keyFormat, i);
        const std::string value = in.Text(key.c_str(), 256);
        if (value.empty()) {
            engine::ShowConfigError(path, section, key.c_str(), value.c_str());
            continue;
        }
        const size_t comma = value.find(',');
        const std::string text = Trimmed(value.substr(0, comma));
        // "12M,3" gives the text "12M" and the value 3. Without a comma the same text supplies
        // both parts, so "8" gives "8" and 8.
        const std::string number = comma == std::string::npos ? text : Trimmed(value.substr(comma + 1));
        list[static_cast<size_t>(i)].text = C_CLString(text);
        list[static_cast<size_t>(i)].value = static_cast<uint8_t>(foundation::StringToUInt(number.c_str()));
    }
}

void C_WriterDaughterBoardInfo::ReadFusewrightInfo(const char* path, const char* section) {
    const SectionReader in(path, section);
    // These reads come first because the A/D trim switch and the three clock counts are used
    // further down.
    FW_BODY_FUSEWRIGHT_INFO_VALUES(FW_BODY_READ)
    FW_BODY_TEXTS(FW_BODY_READ_TEXT)
    m_Scribe2SupportType1HintMessage = WithoutComment(m_Scribe2SupportType1HintMessage);
    m_ScribeIISupportTypeSelBodyHintMsg = WithoutComment(m_ScribeIISupportTypeSelBodyHintMsg);

    // Without a number the first four keep their text, the low-VDD one is emptied and the A/D
    // threshold takes 10.00 when A/D trim is set up.
    FormatVoltage(in.Text("Scribe2ReadVdd", 32), m_Scribe2ReadVdd);
    FormatVoltage(in.Text("Scribe2ProgVdd", 32), m_Scribe2ProgVdd);
    FormatVoltage(in.Text("Scribe2ReadVpp", 32), m_Scribe2ReadVpp);
    FormatVoltage(in.Text("Scribe2ProgVpp", 32), m_Scribe2ProgVpp);
    if (!FormatVoltage(in.Text("Scribe2ReadVdd2", 32), m_Scribe2ReadVdd2)) {
        m_Scribe2ReadVdd2.clear();
    }
    // FormatVoltage runs in every case; the switch only decides whether a missing number is
    // replaced.
    if (!FormatVoltage(in.Text("ADTrimThreadhold", 32), m_ADTrimThreadhold) && m_ADTrimValSetupEn != 0) {
        m_ADTrimThreadhold = "10.00";
    }

    // Items between commas, trimmed; an empty piece after the last comma is dropped.
    m_OSCTrimPercentList.RemoveAll();
    const std::string percents = Trimmed(WithoutComment(in.Text("OSCTrimPercent", 256)));
    if (!percents.empty()) {
        const std::vector<std::string> items = SplitAtCommas(percents);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string item = Trimmed(items[i]);
            // "-1,,2," keeps "-1", "" and "2": an empty piece in the middle holds its position,
            // and only the one after the last comma is left out.
            if (i + 1 < items.size() || !item.empty()) {
                m_OSCTrimPercentList.Add(C_CLString(item));
            }
        }
    }

    ReadClockList(path, section, "InternalClock%02d", m_ADTrimSupportInternalClockCount, m_InternalClockList);
    ReadClockList(path, section, "SHCKLClock%02d", m_ADTrimSupportSHCKLClockCount, m_SHCKLClockList);
    ReadClockList(path, section, "ADCLKClock%02d", m_ADTrimSupportADCLKClockCount, m_ADCLKClockList);

    const uint32_t sums = in.Number("HardwareCheckSumCount", 32);
    // The limit is applied before narrowing to 8 bits; otherwise a count of 256 would turn into 0
    // and switch the checksums off.
    m_HardwareCheckSumCount = static_cast<uint8_t>(sums > kHardwareCheckSums ? kHardwareCheckSums : sums);
    ReadCheckSums(in, "HardwareVerifyCheckSum", m_HardwareCheckSumCount, m_HardwareVerifyCheckSum);
    ReadCheckSums(in, "HardwareBlankCheckSum", m_HardwareCheckSumCount, m_HardwareBlankCheckSum);

    // "flag[,mode]": mode 1 (off-line only) and 2 (on-line only) are kept, any other is 0.
    m_SupportExtBridge = 0;
    m_SupportExtBridgeMode = 0;
    const std::string bridge = Trimmed(WithoutComment(in.Text("SupportExtBridge", 32)));
    if (!bridge.empty()) {
        const size_t comma = bridge.find(',', 1);
        // "1,2" gives flag 1 and mode 2, and "1,5" gives flag 1 and mode 0. Only the low byte of
        // the flag is kept.
        m_SupportExtBridge = LowBits(foundation::StringToUInt(bridge.substr(0, comma).c_str()), 8);
        if (comma != std::string::npos) {
            const uint32_t mode = foundation::StringToUInt(bridge.substr(comma + 1).c_str());
            m_SupportExtBridgeMode = mode == 1 || mode == 2 ? mode : 0;
        }
    }

    m_Scribe2ModeLatchVdd = Millivolts(in.Text("Scribe2ModeLatchVdd", 32));
    m_Scribe2ModeLatchVpp = Millivolts(in.Text("Scribe2ModeLatchVpp", 32));
}

void C_WriterDaughterBoardInfo::ReadBinaryFileCheckPattern(const char* path, const char* section) {
    const SectionReader in(path, section);
    int count = in.Count("CheckPatternCount");
    if (count > kMaxCheckPatterns) {
        Note("CheckPatternCount " + std::to_string(count) + " cut to " + std::to_string(kMaxCheckPatterns));
        count = kMaxCheckPatterns;
    }
    m_CheckPatterns.clear();
    for (int i = 0; i < count; ++i) {
        // These keys are numbered in hexadecimal, unlike the others: index 10 is Pattern0a, and
        // the limit of 255 patterns makes Patternfe the last.
        const std::string value = in.Text(KeyName("Pattern%02x", i).c_str(), 256);
        const size_t comma = value.find(',');
        tagCheckPattern pattern;
        // A missing or empty key still adds a pattern, with address 0 and value 0, so the number
        // of patterns equals the count that was read.
        pattern.address = foundation::StringToUInt(Trimmed(value.substr(0, comma)).c_str());
        if (comma != std::string::npos) {
            pattern.value =
                static_cast<uint8_t>(foundation::StringToUInt(Trimmed(value.substr(comma + 1)).c_str()));
        }
        m_CheckPatterns.push_back(pattern);
    }
}

void C_WriterDaughterBoardInfo::ReadActionSection(const char* path, const char* section,
                                                  WriterActionList& list) {
    const SectionReader in(path, section);
    // A std::string cannot be made from a null pointer, so a null section becomes an empty name.
    const std::string name = section != nullptr ? section : "";
    int count = in.Count("ActionCount");
    // A count beyond what a body holds is one error of the section, shown once: of the lines it
    // names, only those the section has are read (each rejected one still shown), not a box for
    // every line it lacks.
    const bool cut = count > kMaxActionLines;
    if (cut) {
        Note("[" + name + "] ActionCount " + std::to_string(count) + " cut to " +
             std::to_string(kMaxActionLines));
        engine::ShowConfigError(path, section, "ActionCount", in.Text("ActionCount", 256).c_str());
        count = kMaxActionLines;
    }
    // The mark depends on the section's name, not on the kind of action, so the same action line
    // can behave differently by section.
    const uint32_t blankSection = name == "OTPBlankCheck" || name == "QuickOTPBlankCheck" ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        const std::string key = KeyName("Action%02d", i);
        // Has tells an absent key from an empty one, which Text cannot. The test applies only
        // after a cut; with a normal count an absent line goes to the factory as empty text.
        if (cut && !in.Has(key.c_str())) {
            continue;
        }
        const std::string line = in.Text(key.c_str(), 256);
        std::unique_ptr<C_WriterAction> action = engine::CreateWriterAction(line.c_str());
        if (!action) {
            engine::ShowConfigError(path, section, key.c_str(), line.c_str());
            continue;
        }
        action->SetInBlankCheckSection(blankSection);
        // The list stores plain pointers, so release gives up the unique_ptr's hold; otherwise the
        // action would be deleted at the end of this pass and leave a dangling entry.
        list.Add(action.release());
    }
}
