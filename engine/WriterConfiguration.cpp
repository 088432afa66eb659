// Configuration files: a whole download set-up (the agent's settings, the serial-number list and
// the program file itself) kept in one writer HDB file. The HDB's program data is the decoded
// content: a 3,072-byte settings record tagged "QVFZ", the serial data and the program bytes. The
// record carries a byte sum over the whole content, so any change to it is found on load.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/FusewrightAgent.h"
#include "engine/FusewrightCommon.h"
#include "engine/PasswordZip.h"
#include "engine/ResultCodes.h"
#include "engine/WriterDaughterBoardInfo.h"
#include "engine/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/SumRV.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"

namespace {

using device::ExitLog;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRecordSize = C_WriterProcess::kConfigurationRecordSize;
// Loading accepts exactly this number, so a change to the offsets below needs a new one, and files
// saved with the old number are then refused.
constexpr uint8_t kVersion = 7;
// Four plain characters with no closing zero, so sizeof gives 4 for both the copy on save and the
// comparison on load.
constexpr char kTag[4] = {'Q', 'V', 'F', 'Z'};
// The body name handed to the HDB save for the container itself; the body the set-up belongs to is
// kept inside the record at kOffBodyName.
constexpr char kHDBBodyName[] = "QVWRITER_FOR_MP";
// No decoded content is larger than this: the writer's whole memory is 32 MB, so a program file
// or a serial list of more does not belong to a download set-up.
constexpr uint64_t kMaxContentSize = 256ull * 1024 * 1024;

// Offsets in the settings record (little-endian, most of them unaligned).
enum : uint32_t {
    kOffTag = 0x000,
    kOffVersion = 0x004,
    // Takes bytes 5 to 8, the only bytes that the content sum leaves out.
    kOffCheckSum = 0x005,
    kOffBodyName = 0x009,  // 32
    // A first byte of 0 means that the set-up has no program file; the size field is then ignored.
    kOffFileName = 0x029,  // 64
    kOffFileSize = 0x069,
    kOffFileCheckSum = 0x06D,
    // 1 to 3 in a saved record. A 0 here makes the content check fail.
    kOffType = 0x071,
    kOffStartAddress = 0x080,
    kOffEndAddress = 0x084,
    kOffOnline = 0x088,
    kOffErase = 0x089,
    kOffBlankCheck = 0x08A,
    kOffProgram = 0x08B,
    kOffVerify = 0x08C,
    kOffSecure = 0x08D,
    kOffADTrim = 0x08E,
    kOffSerial = 0x08F,
    kOffLimit = 0x090,
    kOffOSCTrim = 0x091,
    // Both tolerance bytes hold tenths of a percent, see PercentByte.
    kOffOSCFrequency = 0x092,
    kOffOSCPositive = 0x096,
    kOffOSCNegative = 0x097,
    kOffLowVDDVerify = 0x098,
    kOffExtBridge = 0x099,
    kOffLanguageID = 0x09A,
    kOffExtBridgeCheckBusy = 0x09E,
    kOffExtBridgeTimeout = 0x0A0,
    kOffVDDIdealValue = 0x0AE,
    kOffVDDVoltage = 0x0B0,
    kOffRefVoltageIndex = 0x0B4,
    kOffTargetVoltage = 0x0B5,
    kOffInternalCLKIndex = 0x0B9,
    kOffSHCLKIndex = 0x0BA,
    kOffADCLKIndex = 0x0BB,
    // The threshold is split at its decimal point into two 16-bit numbers, the digits before it
    // here and the digits behind it in the next field.
    kOffThresholdWhole = 0x0BC,
    kOffThresholdFraction = 0x0BE,
    kOffADValue = 0x0C0,
    kOffChargeTime = 0x0C5,
    kOffSerialActualSize = 0x0C7,
    // Counted from the start of the content, not from the end of the record; a save writes
    // kRecordSize here.
    kOffSerialDataOffset = 0x0C8,
    kOffSerialDataSize = 0x0CC,
    kOffSerialLength = 0x150,
    kOffSerialType = 0x151,
    kOffSerialStartAddress = 0x152,
    kOffSerialCSVVersion = 0x156,
    kOffOTPLED = 0x15B,
    kOffOTPLEDNumber = 0x15C,
    kOffLimitCount = 0x160,
    kOffTopSideMark = 0x164,     // 32
    kOffPassword = 0x184,        // 32
    kOffDeviceWriterID = 0x1A4,  // 32
    kOffOldWriterID = 0x1C4,     // 32
    kOffNewWriterID = 0x1E4,     // 32
    kOffTitle = 0x204,           // 64
    kOffLogoFileName = 0x244,    // 64
};
constexpr uint32_t kShortText = 32;
constexpr uint32_t kLongText = 64;
// The last text field ends at 0x244 + 0x40 = 0x284 (644), so it fits the 3,072 bytes. A field
// added behind it has to move this check along.
static_assert(kOffLogoFileName + kLongText <= kRecordSize);

// The content's sum with the four checksum bytes taken as 0 (no content reaches 4 GB).
uint32_t ContentSum(const uint8_t* content, size_t size) {
    // Unsigned subtraction takes the stored checksum's own bytes out again, so the result is the
    // same before the field is filled (save) and after (load).
    return C_SumRV::GetByteSum(content, static_cast<uint32_t>(size), 0) -
           C_SumRV::GetByteSum(content + kOffCheckSum, 4, 0);
}

// Keeps the low eight bits: 7 stays 7, -1 becomes 255 and 256 becomes 0.
uint8_t Low8(int64_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// A text field: up to its first zero byte or its whole width.
C_CLString TextField(const uint8_t* record, uint32_t at, uint32_t width) {
    // The search stops at the field's width, because a text that fills its field, such as 32
    // characters in a 32-byte one, has no zero byte behind it.
    const uint8_t* begin = record + at;
    const uint8_t* end = std::find(begin, begin + width, uint8_t{0});
    return C_CLString(std::string(begin, end));
}

// The last component of a stored name: the part after the last '/' or '\'. Empty when nothing
// usable is left ("", "." or ".."), so a name from a file never leads out of a folder.
std::string PlainFileName(const std::string& name) {
    // Both separators count, whatever the platform: "out\app.bin" and "out/app.bin" both give
    // "app.bin", while "out/" gives an empty name.
    const size_t cut = name.find_last_of("/\\");
    std::string plain = cut == std::string::npos ? name : name.substr(cut + 1);
    if (plain == "." || plain == "..") {
        plain.clear();
    }
    return plain;
}

// The record being built; a text that does not fit its field refuses the save.
class RecordWriter {
public:
    // Borrows the buffer: the record must outlive the writer and must not be resized while it is
    // in use. The offsets are not checked here, so callers pass only the kOff values.
    explicit RecordWriter(uint8_t* record) : record_(record) {}
    void U8(uint32_t at, int64_t value) { record_[at] = Low8(value); }
    void U16(uint32_t at, uint32_t value) { base::StoreLe16(record_ + at, static_cast<uint16_t>(value)); }
    void U32(uint32_t at, uint32_t value) { base::StoreLe32(record_ + at, value); }
    // Copies the characters without a closing zero and relies on the record being zeroed
    // beforehand. A text of exactly the field's width fits.
    bool Text(uint32_t at, uint32_t width, const std::string& text, const char* field) {
        if (text.size() > width) {
            // Logs the field's name and the lengths but not the text, since one of the fields is
            // the mass-production password.
            engine::Log("**** FAIL: The %s holds %zu characters; its field takes %u. ****", field,
                        text.size(), width);
            return false;
        }
        std::memcpy(record_ + at, text.data(), text.size());
        return true;
    }

private:
    uint8_t* record_;
};

// A decimal percentage text as the record keeps it: ten times its value, the digits after the
// first decimal dropped (2.5 gives 25).
uint8_t PercentByte(const CFusewrightCommon& common, const C_CLString& text) {
    // The two parts are added as tenths: for 2.5, 10 * 2 + 5 = 25. The byte reaches from 0 to 255,
    // which stands for 0.0 to 25.5.
    const int whole = common.GetDecimalInt(text);
    const int tenths = static_cast<int>(10.0f * common.GetDecimalFloat(text));
    return Low8(int64_t{10} * whole + tenths);
}

// The way back from PercentByte: 25 gives "2.5" and 7 gives "0.7". There is always exactly one
// decimal.
C_CLString PercentText(uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", value / 10, value % 10);
    return C_CLString(text);
}

// Lower-case digits without prefix or leading zeros, so 0x1A4 gives "1a4". It turns the numbers
// that a save took through String2Hex back into text.
C_CLString HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return C_CLString(text);
}

}  // namespace

// Decides whether decoded bytes are an intact settings content and works out where its serial data
// and program lie. It tests size, tag, version, sum and type in that order, then the two ranges,
// and fills Layout only when everything holds. Layout may be null when only the answer matters.
// LoadWriterConfiguration reads by these offsets without testing them again.
bool C_WriterProcess::CheckConfigurationContent(const uint8_t* Content, size_t Size,
                                                ConfigurationLayout* Layout) {
    // Has to come first: every fixed offset read below lies inside the first kRecordSize bytes.
    if (Content == nullptr || Size < kRecordSize || Size > kMaxContentSize) {
        return false;
    }
    if (std::memcmp(Content + kOffTag, kTag, sizeof kTag) != 0 || Content[kOffVersion] != kVersion) {
        return false;
    }
    // The sum covers the serial data and the program as well as the record, so a changed byte in
    // one of them is noticed here too.
    if (ContentSum(Content, Size) != base::LoadLe32(Content + kOffCheckSum) || Content[kOffType] == 0) {
        return false;
    }
    ConfigurationLayout layout;
    layout.dwType = Content[kOffType];
    layout.qwSerialOffset = base::LoadLe32(Content + kOffSerialDataOffset);
    layout.qwSerialSize = base::LoadLe32(Content + kOffSerialDataSize);
    // The program has no offset field of its own; it follows the serial data directly. With 0x120
    // serial bytes it starts at 3,072 + 288 = 3,360.
    layout.qwProgramOffset = uint64_t{kRecordSize} + layout.qwSerialSize;
    layout.qwProgramSize = Content[kOffFileName] != 0 ? base::LoadLe32(Content + kOffFileSize) : 0;
    // An offset without any serial bytes is not looked at, since a save without a list leaves both
    // fields 0.
    if (layout.qwSerialSize > 0 && layout.qwSerialOffset + layout.qwSerialSize > Size) {
        return false;
    }
    if (layout.qwProgramOffset + layout.qwProgramSize > Size) {
        return false;
    }
    // Reached only when every check has passed, so a refused content leaves the caller's layout
    // untouched.
    if (Layout != nullptr) {
        *Layout = layout;
    }
    return true;
}

// Builds the zeroed record from the agent's settings, appends the packed serial list and the
// program bytes, sums the whole and hands it through a temporary file to the HDB save. Anything
// that does not fit or cannot be read ends the save through refuse, before the HDB file is
// written. The order of the parts must stay as CheckConfigurationContent expects it: record,
// serial data, program.
uint32_t C_WriterProcess::SaveWriterConfiguration(const C_CLString& HDBFilePath, int32_t ConfigurationType) {
    engine::Log("=> C_WriterProcess::SaveWriterConfiguration(), HDBFilePath = %s, ConfigurationType = %d",
                HDBFilePath.c_str(), ConfigurationType);
    uint32_t dwRetVal = engine::kProcessOk;
    // Captures dwRetVal by reference, so the closing log line shows the final code. Each failing
    // return therefore assigns dwRetVal instead of just returning a value.
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::SaveWriterConfiguration(), dwRetVal = 0x%08X", dwRetVal); });
    const auto refuse = [&](const char* why) {
        engine::Log("**** FAIL: %s ****", why);
        return dwRetVal = engine::kProcessConfigurationWriteFailed;
    };

    C_CLElementArray<C_CLString> nameParts;
    // Only the first part of the body name, before any '/', goes into the record.
    m_pCommon->SplitString(m_pAgent->GetBodyName(), C_CLString("/"), nameParts);
    // The file at the path is replaced only by a complete new one (the HDB save renames it over
    // the old file), so a refused or failed save leaves the earlier configuration as it was.
    if (nameParts.GetCount() == 0) {
        return refuse("No body is selected.");
    }
    // The type steers the load: 1 skips the password check and 3 sets the agent's
    // disable-all-controls status. A 0 would make the saved file fail its own content check.
    if (ConfigurationType < 1 || ConfigurationType > 3) {
        return refuse("The configuration type is not 1, 2 or 3.");
    }

    // All bytes start as 0, so a field that is skipped below reads back as 0 or as an empty text.
    Bytes record(kRecordSize, 0);
    RecordWriter w(record.data());
    std::memcpy(record.data() + kOffTag, kTag, sizeof kTag);
    w.U8(kOffVersion, kVersion);
    if (!w.Text(kOffBodyName, kShortText, nameParts.GetAt(0), "body name")) {
        return refuse("The body name does not fit.");
    }
    w.U8(kOffType, ConfigurationType);
    w.U32(kOffLanguageID, m_pAgent->GetLanguageID());

    // The program file, when there is one.
    const C_CLString programPath = m_pAgent->GetFilePath();
    // A path that is set but whose file is gone counts as no program: the name stays empty and the
    // load then extracts nothing.
    const bool hasProgram = !programPath.empty() && foundation::FileExists(programPath.c_str()) != 0;
    uint32_t programSize = 0;
    if (hasProgram) {
        std::string name = m_pCommon->GetFileName(programPath, true);
        // A name without any '.' is stored with one at its end, "app" as "app.", and that extra
        // character counts toward the 64.
        if (name.find('.') == std::string::npos) {
            name += '.';
        }
        if (!w.Text(kOffFileName, kLongText, name, "program file name")) {
            return refuse("The program file name does not fit.");
        }
        programSize = m_pAgent->GetBinFileSize();
        w.U32(kOffFileSize, programSize);
        // Starts as the agent's checksum, which stays in use unless the part file call below puts
        // another one in its place.
        uint32_t checksum = m_pAgent->GetBinFileCheckSum();
        if (m_pAgent->GetSecureAction() == 0 && m_pAgent->GetIsHDBFile() == 0) {
            GetPartFileChecksum(programPath, &checksum);
        }
        w.U32(kOffFileCheckSum, checksum);
    } else {
        w.U32(kOffFileCheckSum, m_pAgent->GetBinFileCheckSum());
    }

    w.U32(kOffStartAddress, m_pAgent->GetStartAddress());
    w.U32(kOffEndAddress, m_pAgent->GetEndAddress());
    w.U8(kOffOnline, m_pAgent->GetOnlineModeEnable());
    w.U8(kOffErase, m_pAgent->GetEraseAction());
    w.U8(kOffBlankCheck, m_pAgent->GetBlankCheckAction());
    w.U8(kOffProgram, m_pAgent->GetProgramAction());
    w.U8(kOffVerify, m_pAgent->GetVerifyAction());
    w.U8(kOffSecure, m_pAgent->GetSecureAction());
    w.U8(kOffADTrim, m_pAgent->GetADTrimAction());
    w.U8(kOffSerial, m_pAgent->GetSerialNumberAction());
    w.U8(kOffLimit, m_pAgent->GetProgramTimeLimitAction());
    w.U8(kOffOSCTrim, m_pAgent->GetOSCTrimAction());
    w.U8(kOffExtBridge, m_pAgent->GetExtBridgeAction());
    w.U8(kOffOTPLED, m_pAgent->GetOTPLEDAction());
    // The optional groups from here on are written only when their action is on; otherwise their
    // bytes stay 0 and a load switches the group by its flag.
    if (m_pAgent->GetOTPLEDAction() != 0) {
        w.U32(kOffOTPLEDNumber, m_pAgent->GetOTPLEDNumber());
    }

    if (m_pAgent->GetOSCTrimAction() != 0) {
        w.U32(kOffOSCFrequency, m_pAgent->GetOSCTrimFrequency());
        // Stored directly as a byte, because PercentByte has already scaled and narrowed the
        // value.
        record[kOffOSCPositive] = PercentByte(*m_pCommon, m_pAgent->GetOSCTrimPercentPositive());
        record[kOffOSCNegative] = PercentByte(*m_pCommon, m_pAgent->GetOSCTrimPercentNegative());
    }
    if (m_pAgent->GetADTrimAction() != 0) {
        w.U16(kOffVDDIdealValue, static_cast<uint32_t>(m_pAgent->GetVDDIdealValue()));
        w.U32(kOffVDDVoltage, m_pCommon->String2Hex(m_pAgent->GetVDDVoltage()));
        w.U8(kOffRefVoltageIndex, m_pAgent->GetRefVoltageIndex());
        w.U32(kOffTargetVoltage, m_pCommon->String2Hex(m_pAgent->GetTargetVoltage()));
        w.U8(kOffInternalCLKIndex, m_pAgent->GetInternalCLKIndex());
        w.U8(kOffSHCLKIndex, m_pAgent->GetSHCLKIndex());
        w.U8(kOffADCLKIndex, m_pAgent->GetADCLKIndex());
        const std::string threshold = m_pAgent->GetThreshold();
        const size_t point = threshold.find('.');
        // Only a threshold with a decimal point is stored; without one both halves stay 0.
        if (point != std::string::npos) {
            w.U16(kOffThresholdWhole, m_pCommon->String2Hex(C_CLString(threshold.substr(0, point))));
            w.U16(kOffThresholdFraction, m_pCommon->String2Hex(C_CLString(threshold.substr(point + 1))));
        }
        w.U32(kOffADValue, m_pCommon->String2Hex(m_pAgent->GetADValue()));
    }
    w.U16(kOffChargeTime, m_pAgent->GetVDDTargetBoardChargeTime());
    // The low-VDD flag is kept only for a body that has a Scribe2ReadVdd2 text; for other bodies
    // it is saved as 0.
    if (!m_pAgent->GetBodyScribe2ReadVdd2().empty()) {
        w.U8(kOffLowVDDVerify, m_pAgent->GetLowVDDVerifyStatus());
    }
    if (m_pAgent->GetExtBridgeAction() != 0) {
        w.U16(kOffExtBridgeCheckBusy, m_pAgent->GetExtBridgeCheckBusyAction() != 0 ? 1 : 0);
        w.U32(kOffExtBridgeTimeout, static_cast<uint32_t>(m_pAgent->GetExtBridgeTimeout() & 0xFFFFFFFF));
    }

    // The serial data: the list packed as the download's serial-number part packs it.
    Bytes serialData;
    TextList serials;
    m_pAgent->GetSerialNumberListArray(serials);
    // With the action on but an empty list, the flag byte is 1 while the size stays 0, and the
    // load takes that as no serial numbers.
    if (m_pAgent->GetSerialNumberAction() != 0 && serials.GetCount() > 0) {
        uint32_t size = 0;
        const auto data = BuildSerialNumberPart(&size);
        if (data == nullptr || size == 0) {
            // Saving the set-up without its serial numbers would lose them.
            return refuse("The serial-number list cannot be packed.");
        }
        serialData.assign(data.get(), data.get() + size);
        w.U8(kOffSerialActualSize, m_pAgent->GetSerialNumberActualSize());
        // The list sits right behind the record. The content check derives the program's start
        // from this, so nothing may be put between the two.
        w.U32(kOffSerialDataOffset, kRecordSize);
        w.U32(kOffSerialDataSize, size);
        w.U8(kOffSerialLength, m_pAgent->GetSerialNumberLength());
        w.U8(kOffSerialType, m_pAgent->GetSerialNumberType());
        w.U32(kOffSerialStartAddress, m_pAgent->GetSerialNumberStartAddress());
        w.U32(kOffSerialCSVVersion, m_pAgent->GetSerialNumberCSVVersion());
    }
    if (m_pAgent->GetProgramTimeLimitAction() != 0) {
        w.U32(kOffLimitCount, m_pAgent->GetProgramLimitTimeSize());
    }

    struct TextFieldSource {
        uint32_t at, width;
        C_CLString text;
        const char* name;
    };
    // Each width has to match the space up to the next offset: the top-side mark at 0x164 with 32
    // bytes ends where the password begins, at 0x184.
    const TextFieldSource texts[] = {
        {kOffTopSideMark, kShortText, m_pAgent->GetTopSideMatk(), "top-side mark"},
        {kOffPassword, kShortText, m_pAgent->GetPasswordForMassProduction(), "mass-production password"},
        {kOffDeviceWriterID, kShortText, m_pAgent->GetDeviceWriterID(), "device writer ID"},
        {kOffOldWriterID, kShortText, m_pAgent->GetOldWriterID(), "old writer ID"},
        {kOffNewWriterID, kShortText, m_pAgent->GetNewWriterID(), "new writer ID"},
        {kOffTitle, kLongText, m_pAgent->GetFusewrightMPTitleName(), "title"},
        {kOffLogoFileName, kLongText, m_pAgent->GetFusewrightMPLogoFileName(), "logo file name"},
    };
    for (const TextFieldSource& t : texts) {
        if (!w.Text(t.at, t.width, t.text, t.name)) {
            return refuse("A text does not fit its field.");
        }
    }

    // The content: record, serial data, program bytes as the file holds them on disk.
    Bytes content(uint64_t{kRecordSize} + serialData.size() + programSize, 0);
    // The content was sized for all three parts, so the copies only fill it. With 16 serial and
    // 1,000 program bytes it is 4,088 long and the program starts at 3,088.
    std::copy(serialData.begin(), serialData.end(), content.begin() + kRecordSize);
    if (hasProgram && programSize > 0) {
        Bytes file;
        // The size comes from the agent while the bytes come from the disk now, so a file that has
        // since become shorter is caught here. Of a longer file only the first programSize bytes
        // are taken.
        if (!engine::zip::ReadWholeFile(programPath, file) || file.size() < programSize) {
            // A configuration with a cut program would program wrong chips.
            return refuse("The program file cannot be read in full.");
        }
        std::copy_n(file.begin(), programSize, content.begin() + kRecordSize + serialData.size());
    }
    std::copy(record.begin(), record.end(), content.begin());
    // Must be the last change to the content, because the sum covers every other byte; a field
    // written after it would make the load refuse the file.
    base::StoreLe32(content.data() + kOffCheckSum, ContentSum(content.data(), content.size()));

    const std::string temp = platform::WriteTempFile("wmp", content.data(), content.size());
    if (temp.empty()) {
        return refuse("The temporary content file cannot be written.");
    }
    // The HDB save takes a file path, so the content goes through a temporary file. That file is
    // removed before the result is looked at, and so disappears after a failed save too.
    const int saved =
        m_pCommon->SaveToFusewrightHDBFile(HDBFilePath, C_CLString(temp), C_CLString(kHDBBodyName), 0);
    ::unlink(temp.c_str());
    if (saved != 1) {
        return refuse("The configuration file cannot be written.");
    }
    return dwRetVal;
}

// Decodes the file, checks its content and then moves the record into the agent. Everything that
// can refuse the load comes before the first agent setter, so a refused load leaves the agent's
// settings as they were. The outputs follow the same split: BodyName is emptied at the start and
// filled only after the password check, and ProgramFileName is not touched before that point.
uint32_t C_WriterProcess::LoadWriterConfiguration(const C_CLString& HDBFilePath, C_CLString& BodyName,
                                                  C_CLString& ProgramFileName, uint32_t& ConfigurationType,
                                                  const C_CLString& Password, int32_t bCheckPassword) {
    // The password never reaches the log.
    engine::Log("=> C_WriterProcess::LoadWriterConfiguration(), HDBFilePath = %s, bCheckPassword = %d",
                HDBFilePath.c_str(), bCheckPassword);
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine([&] {
        engine::Log(
            "<= C_WriterProcess::LoadWriterConfiguration(), ConfigurationType = %u, dwRetVal = 0x%08X",
            ConfigurationType, dwRetVal);
    });
    BodyName.Empty();
    ConfigurationType = 0;
    if (HDBFilePath.empty() || foundation::FileExists(HDBFilePath.c_str()) == 0) {
        engine::Log("**** FAIL: No configuration file. ****");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }

    C_CLString decodedPath;
    uint32_t isHDB = 0;
    uint32_t isWriterHDB = 0;
    m_pCommon->GetFusewrightHDBDecodeFile(HDBFilePath, &decodedPath, &isHDB, nullptr, &isWriterHDB);
    // The decoded copy is the engine's own; the input file itself is never deleted.
    struct DecodedCopy {
        // An empty path means there is nothing to remove. The guard stands before the early
        // returns below, so each of them also cleans up the decoded copy.
        std::string path;
        ~DecodedCopy() {
            if (!path.empty()) {
                ::unlink(path.c_str());
            }
        }
    } decodedCopy;
    // The file is marked for removal only when it was decoded from an HDB, has a path other than
    // the input and lies in the private temporary folder. If one of these fails, it may be the
    // user's own file.
    if ((isHDB != 0 || isWriterHDB != 0) && decodedPath != HDBFilePath &&
        platform::InPrivateTempDir(decodedPath)) {
        decodedCopy.path = decodedPath;
    }
    Bytes content;
    if (decodedPath.empty() || !engine::zip::ReadWholeFile(decodedPath, content)) {
        engine::Log("**** FAIL: The decoded configuration cannot be read. ****");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }
    ConfigurationLayout layout;
    if (!CheckConfigurationContent(content.data(), content.size(), &layout)) {
        engine::Log("**** FAIL: The configuration record is damaged (size 0x%zX). ****", content.size());
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }
    // Points into content, which stays unchanged until the end, so the fields and both data ranges
    // can be read through it.
    const uint8_t* r = content.data();
    const std::string storedName = TextField(r, kOffFileName, kLongText);
    const std::string plainName = PlainFileName(storedName);
    // A record without a name is a set-up without a program and passes. A name such as "out/" or
    // ".." is refused, because nothing usable is left of it.
    if (!storedName.empty() && plainName.empty()) {
        engine::Log("**** FAIL: The program file name of the record is no file name. ****");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }

    // Set before the password check, so a caller whose password was refused still learns the type.
    ConfigurationType = layout.dwType;
    const C_CLString storedPassword = TextField(r, kOffPassword, kShortText);
    // The password matters only when the caller asks for the check, the record holds one and the
    // type is not 1.
    if (bCheckPassword != 0 && !storedPassword.empty() && layout.dwType != 1 && storedPassword != Password) {
        engine::Log("**** FAIL: The password does not match. ****");
        return dwRetVal = engine::kProcessConfigurationPasswordFailed;
    }

    m_pAgent->SetConfigurationType(layout.dwType);
    // Taken before SetFilePath below replaces it. The file is deleted only when the agent is
    // marked as loaded from a configuration and the path lies in the private temporary folder, so
    // a program file the user picked elsewhere is kept.
    const C_CLString earlier = m_pAgent->GetFilePath();
    if (m_pAgent->GetLoadFromConfigFileStatus() != 0 && platform::InPrivateTempDir(earlier) &&
        foundation::FileExists(earlier.c_str()) != 0) {
        ::unlink(earlier.c_str());  // the program file an earlier load extracted
    }
    m_pAgent->SetLanguageID(base::LoadLe32(r + kOffLanguageID));
    BodyName = TextField(r, kOffBodyName, kShortText);
    ProgramFileName = C_CLString(plainName);

    std::string extracted;
    if (!storedName.empty()) {
        // Writes the program bytes to a temporary file of the engine's own; the stored name goes
        // back only through ProgramFileName and does not decide where the file lies.
        extracted = platform::WriteTempFile("wmp", r + layout.qwProgramOffset, layout.qwProgramSize);
    }
    if (!extracted.empty()) {
        m_pAgent->SetFilePath(C_CLString(extracted));
        m_pAgent->SetProgramAction(1);
    } else {
        // Clears the path, since the agent could otherwise still point at the file that was just
        // deleted.
        m_pAgent->SetFilePath(C_CLString());
    }

    // The record's flags win over the extraction's Program.
    m_pAgent->SetBinFileCheckSum(base::LoadLe32(r + kOffFileCheckSum));
    m_pAgent->SetStartAddress(base::LoadLe32(r + kOffStartAddress));
    m_pAgent->SetEndAddress(base::LoadLe32(r + kOffEndAddress));
    m_pAgent->SetOnlineModeEnable(r[kOffOnline]);
    m_pAgent->SetEraseAction(r[kOffErase]);
    m_pAgent->SetBlankCheckAction(r[kOffBlankCheck]);
    m_pAgent->SetProgramAction(r[kOffProgram]);
    m_pAgent->SetVerifyAction(r[kOffVerify]);
    m_pAgent->SetSecureAction(r[kOffSecure]);

    if (r[kOffExtBridge] == 1) {
        m_pAgent->SetExtBridgeAction(1);
        m_pAgent->SetExtBridgeCheckBusyAction(base::LoadLe16(r + kOffExtBridgeCheckBusy) == 1 ? 1 : 0);
        m_pAgent->SetExtBridgeTimeout(int64_t{base::LoadLe32(r + kOffExtBridgeTimeout)});
    }
    // The agent takes these values as text, so the stored numbers are printed back as hexadecimal.
    // The last argument switches the trim on, and the other branch clears every value along with
    // it.
    if (r[kOffADTrim] == 1) {
        char threshold[32];
        std::snprintf(threshold, sizeof threshold, "%x.%x", base::LoadLe16(r + kOffThresholdWhole),
                      base::LoadLe16(r + kOffThresholdFraction));
        m_pAgent->SetADTrim(HexText(base::LoadLe32(r + kOffVDDVoltage)), r[kOffRefVoltageIndex],
                            HexText(base::LoadLe32(r + kOffTargetVoltage)), r[kOffInternalCLKIndex],
                            r[kOffSHCLKIndex], r[kOffADCLKIndex], C_CLString(threshold),
                            HexText(base::LoadLe32(r + kOffADValue)), base::LoadLe16(r + kOffVDDIdealValue),
                            1);
    } else {
        m_pAgent->SetADTrim(C_CLString(), 0, C_CLString(), 0, 0, 0, C_CLString(), C_CLString(), 0, 0);
    }
    m_pAgent->SetVDDTargetBoardChargeTime(base::LoadLe16(r + kOffChargeTime));
    // Frequency and both tolerances are given back together; a stored 25 returns as "2.5".
    if (r[kOffOSCTrim] != 0) {
        m_pAgent->SetOSCTrim(base::LoadLe32(r + kOffOSCFrequency), PercentText(r[kOffOSCPositive]),
                             PercentText(r[kOffOSCNegative]), 1);
    } else {
        m_pAgent->SetOSCTrim(0, C_CLString(), C_CLString(), 0);
    }
    m_pAgent->SetLowVDDVerifyStatus(r[kOffLowVDDVerify]);

    // Serial data that unpacks to no serial number is no list, in the form a save gives back.
    TextList list;
    // Needs both the flag and some bytes. The list otherwise stays empty and takes the clearing
    // branch below.
    if (r[kOffSerial] == 1 && layout.qwSerialSize > 0) {
        BytesToHexList(r + layout.qwSerialOffset, static_cast<uint32_t>(layout.qwSerialSize),
                       r[kOffSerialLength], list);
    }
    if (list.GetCount() > 0) {
        m_pAgent->SetSerialNumber(r[kOffSerialLength], r[kOffSerialType],
                                  base::LoadLe32(r + kOffSerialStartAddress), r[kOffSerialActualSize],
                                  base::LoadLe32(r + kOffSerialCSVVersion), list, 1, 0);
    } else {
        m_pAgent->SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
        // Not the final word on the limit: the next block sets it again from its own flag, so a
        // set-up without serial numbers can still have one.
        m_pAgent->SetProgramTimeLimit(0, 0);
    }
    if (r[kOffLimit] == 1) {
        // The download's bitmap counts no more than this; a larger stored limit is taken as it.
        // A stored count of 0 is no limit, in the form a save of such a set-up gives back.
        const uint32_t limit = std::min(base::LoadLe32(r + kOffLimitCount), kProgramLimitMaxCount);
        m_pAgent->SetProgramTimeLimit(limit, limit != 0 ? 1 : 0);
    } else {
        m_pAgent->SetProgramTimeLimit(0, 0);
    }
    // The LED number comes back only when the time limit's flag is set as well; with that flag
    // off, the LED action loads as off.
    if (r[kOffOTPLED] == 1 && r[kOffLimit] == 1) {
        m_pAgent->SetOTPLEDNumber(base::LoadLe32(r + kOffOTPLEDNumber), 1);
    } else {
        m_pAgent->SetOTPLEDNumber(0, 0);
    }

    m_pAgent->SetTopSideMark(TextField(r, kOffTopSideMark, kShortText));
    m_pAgent->SetDeviceWriterID(TextField(r, kOffDeviceWriterID, kShortText));
    m_pAgent->SetOldWriterID(TextField(r, kOffOldWriterID, kShortText));
    m_pAgent->SetNewWriterID(TextField(r, kOffNewWriterID, kShortText));
    // Handed over whether or not it was checked, so that saving the loaded set-up again keeps the
    // password.
    m_pAgent->SetPasswordForMassProduction(storedPassword);
    m_pAgent->SetFusewrightMPTitleName(TextField(r, kOffTitle, kLongText));
    m_pAgent->SetFusewrightMPLogoFileName(TextField(r, kOffLogoFileName, kLongText));
    m_pAgent->SetDisableAllControlsStatus(layout.dwType == 3 ? 1 : 0);
    // Marks the agent's program file as one that came from a configuration; the next load relies
    // on this to delete the extracted copy.
    m_pAgent->SetLoadFromConfigFileStatus(1);
    return dwRetVal;
}
