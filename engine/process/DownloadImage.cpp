/*
 * Builds the parts of a download image from the agent's settings, the body's parameters and files
 * on disk, and hands them to the agent by name. GenerateDownloadData drives the work: it clears
 * old parts, fills one download information record, walks the part table, gives each built part an
 * aligned place and finishes the header with the part table, length and sum. The device
 * information part depends on the target program's sum and checks, so it is composed again once
 * the program is built. A failing step returns its result code at once and does not take back
 * parts already handed over.
 */
#include "engine/base/DownloadImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/agent/PartNameList.h"
#include "engine/base/DecimalText.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/SumRV.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace {

using device::ExitLog;
using Bytes = std::vector<uint8_t>;

// The actions of the set-up as one build sees them: an upload run treats the program and the
// per-chip extras as off.
struct BuildActions {
    // Members are initialized in the order declared here, and program and the extras read upload
    // in the constructor, so upload must stay first.
    bool upload, program, verify, erase, blankCheck, secure, extBridge;
    bool serial, limit, textShow, adTrim, oscTrim, otpLed;

    // Verify, erase, blank check, secure and ext bridge keep the agent's setting even in an upload
    // run; the others set here are gated by upload.
    explicit BuildActions(const C_FusewrightAgent& a)
        : upload(a.GetUploadAction() != 0),
          program(!upload && a.GetProgramAction() != 0),
          verify(a.GetVerifyAction() != 0),
          erase(a.GetEraseAction() != 0),
          blankCheck(a.GetBlankCheckAction() != 0),
          secure(a.GetSecureAction() != 0),
          extBridge(a.GetExtBridgeAction() != 0),
          serial(!upload && a.GetSerialNumberAction() != 0),
          limit(!upload && a.GetProgramTimeLimitAction() != 0),
          textShow(!upload && a.GetTextShowAction() != 0),
          adTrim(!upload && a.GetADTrimAction() != 0),
          oscTrim(!upload && a.GetOSCTrimAction() != 0),
          otpLed(!upload && a.GetOTPLEDAction() != 0) {}
};

bool Exists(const std::string& path) {
    // An empty path counts as missing without asking the file system, so callers can pass an unset
    // path as it is.
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

// The whole file; nothing when it cannot be read.
std::optional<Bytes> ReadAll(const std::string& path) {
    Bytes out;
    // Bytes read before a failure are dropped with the local buffer. A file that reads Ok without
    // content gives an empty vector, not nullopt, so callers that need a minimum length must test
    // it themselves.
    if (platform::ReadBinaryFile(foundation::ToNativePath(path), out) != platform::ReadStatus::Ok) {
        return std::nullopt;
    }
    return out;
}

// Takes off one ending at most, matched with case: "a.hdb.bin" becomes "a.hdb", and "a.BIN" stays
// as it is. FindFirmwareFile uses the result as a base to which it adds either ending.
std::string WithoutImageEnding(std::string path) {
    for (const char* ending : {".bin", ".hdb"}) {
        const size_t n = std::strlen(ending);
        if (path.size() >= n && path.compare(path.size() - n, n, ending) == 0) {
            path.resize(path.size() - n);
            break;
        }
    }
    return path;
}

// A path of the INI file relative to the program folder, or an absolute one as it is.
std::string InProgramFolder(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    // No separator is added, so the folder has to end with one.
    return folder + path;
}

// The image sum in GenerateDownloadData is put together from these sums, part by part. That works
// only while the sum of two joined buffers equals the sum of their single sums.
uint32_t ByteSum(const Bytes& data) {
    return C_SumRV::GetByteSum(data.data(), static_cast<uint32_t>(data.size()), 0);
}

// A percentage text ("1.5%") times ten, rounded, in a byte.
uint8_t PercentTenths(const C_CLString& text) {
    const double value = engine::ParseDecimal(text.c_str());
    // The negated comparison also catches NaN, for which every comparison is false; lround has no
    // useful result for NaN or infinity. Zero and negative percentages end as 0 too.
    if (!(value > 0.0) || !std::isfinite(value)) {
        return 0;
    }
    // Values above 25.5% stay at the largest byte instead of wrapping: "1.5%" gives 15, while
    // "30%" gives 300 and is stored as 255.
    return static_cast<uint8_t>(std::min<long>(std::lround(value * 10.0), 0xFF));
}

template <size_t N>
void CopyText(std::array<char, N>& to, const std::string& text) {
    // One byte stays for the terminator, so a reader always finds the end.
    to.fill(0);
    // Text that does not fit is cut without an error: with N = 16 at most 15 characters are
    // copied. The fill before it leaves zeros in all bytes after the text, so no old content
    // reaches the record.
    std::memcpy(to.data(), text.data(), std::min(text.size(), N - 1));
}

// The download information record of the set-up, without what the target program adds.
tagDownloadInfo BuildDownloadInfo(C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo& body,
                                  const BuildActions& act, const C_CLString& version,
                                  CFusewrightCommon& common) {
    tagDownloadInfo r;
    if (act.limit) {
        // The count is capped, not refused: a larger time limit list is recorded with
        // kProgramLimitMaxCount entries.
        r.dwProgramLimitCount =
            std::min(agent.GetProgramLimitTimeSize(), C_WriterProcess::kProgramLimitMaxCount);
    }
    // Bit 0 stands for serial numbers and bit 1 for the ext bridge, so both together give 3.
    r.byActionBits = static_cast<uint8_t>((act.serial ? 1 : 0) | (act.extBridge ? 2 : 0));
    r.bySuperSpeedMode = static_cast<uint8_t>(body.GetSupportSuperSpeedMode());
    r.bySerialActualSize = static_cast<uint8_t>(agent.GetSerialNumberActualSize());
    r.wCSVVersion = static_cast<uint16_t>(agent.GetSerialNumberCSVVersion());
    r.dwCRCBlankCheckCheckSum = body.GetCRCBlankCheckCheckSum();
    if (act.textShow) {
        CopyText(r.szTextShow, agent.GetTextShow());
    }
    if (act.adTrim) {
        r.wADTrimValue = static_cast<uint16_t>(common.String2Hex(agent.GetADValue()));
        // The threshold is a whole number in the high byte of the word, and the clamp keeps the
        // shift inside 16 bits: 3 gives 0x0300, and 300 is held at 255 and gives 0xFF00.
        const int whole = std::clamp(common.GetDecimalInt(agent.GetThreshold()), 0, 0xFF);
        r.wADTrimThreshold = static_cast<uint16_t>(whole << 8);
    }
    // The order of this list is the byte layout of the record: read VDD fills bytes 0 and 1,
    // program VDD 2 and 3, read VPP 4 and 5, program VPP 6 and 7.
    const char* voltages[] = {body.GetScribe2ReadVdd(), body.GetScribe2ProgVdd(), body.GetScribe2ReadVpp(),
                              body.GetScribe2ProgVpp()};
    for (size_t i = 0; i < 4; ++i) {
        const auto pair = engine::VoltagePair(voltages[i]);
        r.byVoltages[2 * i] = pair[0];
        r.byVoltages[2 * i + 1] = pair[1];
    }
    r.byADTrimIndexes = {
        static_cast<uint8_t>(agent.GetRefVoltageIndex()), static_cast<uint8_t>(agent.GetSHCLKIndex()),
        static_cast<uint8_t>(agent.GetADCLKIndex()), static_cast<uint8_t>(agent.GetInternalCLKIndex())};
    r.bySupportSpaceCheck = static_cast<uint8_t>(body.GetSupportSpaceCheck());
    r.byRWMHCLKDelayEnable = static_cast<uint8_t>(body.GetRWMHCLKDelayEnable());
    // The serial range is filled under the same condition under which GenerateDownloadData builds
    // the SERIAL_NUMBER part, so the record describes a range only when that part can be present.
    if (act.serial && act.program) {
        r.bySerialLength = static_cast<uint8_t>(agent.GetSerialNumberLength());
        r.dwSerialStartAddress = agent.GetSerialNumberStartAddress();
        r.dwSerialCount = static_cast<uint32_t>(agent.GetSerialNumberCount());
        r.bySerialType = static_cast<uint8_t>(agent.GetSerialNumberType());
    }
    r.bySecurity = {static_cast<uint8_t>(body.GetSupportSecurityPOREnable()),
                    static_cast<uint8_t>(body.GetSupportSecurityFastVerify()),
                    static_cast<uint8_t>(body.GetSupportSecurityByteCovered()),
                    body.GetSecurityVerifyValue()};
    std::string versionText = version;
    // Each 'V' becomes a dot and then the first character goes, whatever it is: "V1V20" turns into
    // ".1.20" and then "1.20". A text without the leading 'V' would lose its first digit.
    std::replace(versionText.begin(), versionText.end(), 'V', '.');
    if (!versionText.empty()) {
        versionText.erase(0, 1);
    }
    CopyText(r.szVersion, versionText);
    r.byPageModeForce = body.GetScribeIIPageModeForce();
    r.byCheckVirtualBodyID = body.GetSupportCheckVirtualBodyID();
    r.byDelayBeforeStopBit = body.GetDelayBeforeStopBit();
    if (act.oscTrim) {
        r.dwOSCTrimFrequency = agent.GetOSCTrimFrequency();
        r.byOSCTrimPositive = PercentTenths(agent.GetOSCTrimPercentPositive());
        r.byOSCTrimNegative = PercentTenths(agent.GetOSCTrimPercentNegative());
    }
    if (act.otpLed) {
        r.wOTPLEDOn = 1;
        r.dwOTPLEDNumber = agent.GetOTPLEDNumber();
    }
    r.dwMemorySize = body.GetMemorySize();
    r.dwMemoryStartAddress = body.GetMemoryStartAddress();
    r.wWriteEndMicroSecDelay = body.GetWriteEndMicroSecDelay();
    // An upload run leaves this text empty, which keeps both the low voltage pair and its option
    // bit out of the record.
    const std::string lowVdd = act.upload ? std::string() : std::string(body.GetScribe2ReadVdd2());
    r.byVerifyOptions = 1;
    if (!lowVdd.empty()) {
        r.byLowVDDVerify = engine::VoltagePair(lowVdd.c_str());
        // Bit 1 needs a second read voltage of the body as well as the agent's setting, so the
        // options end as 1 or 3.
        if (agent.GetLowVDDVerifyStatus() != 0) {
            r.byVerifyOptions |= 2;
        }
    }
    r.wADTrimIdealVDD = static_cast<uint16_t>(agent.GetVDDIdealValue());
    r.byScribe2VerifyMode = body.GetScribe2VerifyMode();
    r.byOSCTrimAlreadyCheckMode = body.GetOSCTrimAlreadyCheckMode();
    r.byOSCTrimAlreadyPermill = body.GetOSCTrimAlreadyPermill();
    r.wExtBridgeCheckBusy = agent.GetExtBridgeCheckBusyAction() != 0 ? 1 : 0;
    r.dwExtBridgeTimeout = static_cast<uint32_t>(agent.GetExtBridgeTimeout());
    r.byRedoTimes = body.GetScribe2RedoTimes();
    r.wVDDChargeTime = agent.GetVDDTargetBoardChargeTime();
    r.dwSupportType1 = body.GetScribe2SupportType1();
    r.dwSupportType2 = body.GetScribe2SupportType2();
    r.dwTargetIDMask = body.GetTargetIDMask();
    r.dwHardwareChecksumLoopsetNum = body.GetHardwareChecksumLoopsetNum();
    r.wModeLatchVdd = body.GetScribe2ModeLatchVdd();
    r.wModeLatchVpp = body.GetScribe2ModeLatchVpp();
    return r;
}

// One zero among mask, bit mode and count is enough to leave the hardware checksum entries out of
// the record.
bool HasHardwareCheckSum(const C_WriterDaughterBoardInfo& body) {
    return body.GetHardwareCheckSumMask() != 0 && body.GetHardwareCheckSumBitMode() != 0 &&
           body.GetHardwareCheckSumCount() != 0;
}

// The byte of the part that holds the security bit, when it lies inside the data.
std::optional<uint32_t> SecurityOffset(const C_WriterDaughterBoardInfo& body, size_t size) {
    if (body.GetSecurityEnable() == 0) {
        return std::nullopt;
    }
    // The data starts after the leading offset, so the offset is subtracted from the chip address.
    // Signed 64-bit arithmetic keeps an address below the offset negative: 0x1000 with offset
    // 0x1100 gives -0x100 and is refused, where unsigned arithmetic would wrap to a huge index.
    const int64_t at = int64_t{body.GetSecurityAddress()} - body.GetStandAloneCodeOffset();
    if (at < 0 || static_cast<uint64_t>(at) >= size) {
        // Only a misplaced address is logged; a body without security returns quietly above.
        // Neither stops the build, since ForceSecurityBit then leaves the data alone.
        engine::Log("**** The security address 0x%08X lies outside the program data; not changed. ****",
                    body.GetSecurityAddress());
        return std::nullopt;
    }
    return static_cast<uint32_t>(at);
}

// Sets (programmed = false) or clears (programmed = true) the security bit; bit number 8 is the
// whole byte.
void ForceSecurityBit(const C_WriterDaughterBoardInfo& body, Bytes& data, bool programmed) {
    const std::optional<uint32_t> at = SecurityOffset(body, data.size());
    if (!at) {
        return;
    }
    const uint8_t bit = body.GetSecurityBitPos();
    uint8_t& b = data[*at];
    // Positions above 8 are treated like 8, which also keeps the shifts below within the byte.
    if (bit >= 8) {
        b = programmed ? 0x00 : 0xFF;
    } else if (programmed) {
        // For bit 3 the mask is 0xF7, so 0xFF becomes 0xF7; the branch below turns 0xF7 back into
        // 0xFF.
        b = static_cast<uint8_t>(b & ~(1u << bit));
    } else {
        b = static_cast<uint8_t>(b | (1u << bit));
    }
}

// Overwrites the body's reserved ranges with its reserve value, so that checks can be computed as
// if those bytes held it. Offsets count from the start of the data, unlike the security address,
// which is a chip address.
void FillReserved(const C_WriterDaughterBoardInfo& body, Bytes& data) {
    const auto& list = body.GetReservedList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const tagReservedInfo* r = list.GetAt(i);
        if (r == nullptr || r->offset >= data.size()) {
            continue;
        }
        // A range that runs over the end is cut: with 0x1000 bytes of data, offset 0xFF0 and
        // length 0x20, only 0x10 bytes are filled. The test above has made sure that the
        // subtraction cannot go below zero.
        const size_t n = std::min<size_t>(r->length, data.size() - r->offset);
        std::fill_n(data.begin() + r->offset, n, body.GetHardwareChecksumReserveValue());
    }
}

// Takes the data by value because mode 4 changes it, and the caller computes several CRCs from
// buffers it still needs.
uint32_t HardwareCRC(CFusewrightCommon& common, Bytes copy, uint32_t mode) {
    if (mode == 4) {
        // Clears the upper four bits of each odd byte, so a little-endian 16-bit word keeps 12
        // bits: 0xFFFF is counted as 0x0FFF.
        for (size_t i = 1; i < copy.size(); i += 2) {
            copy[i] &= 0x0F;
        }
    }
    // Only full 32-bit words are counted; with 10 bytes there are 2 words and the last 2 bytes do
    // not enter the CRC.
    std::vector<uint32_t> words(copy.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = base::LoadLe32(copy.data() + 4 * i);
    }
    return common.GetCheckSumHardwareCRC(words.data(), static_cast<uint32_t>(words.size()), mode,
                                         mode == 6 ? 0xFFFFFFFF : 0);
}

// What the target program adds to the download information record: the hardware checksum entries
// and, in CRC modes 3 to 6, the six CRCs.
void AddTargetChecks(tagDownloadInfo& r, const C_WriterDaughterBoardInfo& body, const Bytes& part,
                     CFusewrightCommon& common) {
    if (part.empty()) {
        return;
    }
    if (HasHardwareCheckSum(body)) {
        // The cap keeps the loop below inside the record's fixed array when the body names more
        // checksums than there are slots.
        const uint32_t count =
            std::min<uint32_t>(body.GetHardwareCheckSumCount(), engine::kHardwareCheckSumSlots);
        uint32_t bitSum = 0;
        common.GetCheckSumBitModeBase(part.data(), static_cast<uint32_t>(part.size()), body.GetCodeSize(),
                                      static_cast<int32_t>(body.GetHardwareCheckSumBitMode()), &bitSum);
        r.dwHardwareCheckSumCount = count;
        r.dwHardwareCheckSumMask = body.GetHardwareCheckSumMask();
        for (uint32_t i = 0; i < count; ++i) {
            // One bit sum over the whole part serves all entries: each adds it to the body's own
            // verify value for that index, while the blank value is taken as the body gives it.
            r.HardwareCheckSums[i] = {body.GetHardwareVerifyCheckSum()[i] + bitSum,
                                      body.GetHardwareBlankCheckSum()[i]};
        }
    }
    // Bits above the low six do not select the mode: 0x43 is handled as mode 3. Outside modes 3 to
    // 6 the CRC fields are left untouched.
    const uint32_t mode = body.GetScribe2VerifyMode() & 0x3F;
    if (mode < 3 || mode > 6) {
        return;
    }
    // The blank variants have the length of the part, so all six CRCs run over the same number of
    // words and differ only by content.
    const Bytes blank(part.size(), 0xFF);
    Bytes blankReserved = blank;
    FillReserved(body, blankReserved);
    Bytes reserved = part;
    FillReserved(body, reserved);
    Bytes secured = part;
    ForceSecurityBit(body, secured, true);
    // Starts from the copy with the reserved ranges filled, so the security bit is cleared last
    // and holds even when it lies in a reserved range.
    Bytes reservedSecured = reserved;
    ForceSecurityBit(body, reservedSecured, true);
    r.dwCRCBlank = HardwareCRC(common, blank, mode);
    r.dwCRCBlankReserved = HardwareCRC(common, blankReserved, mode);
    r.dwCRCProgram = HardwareCRC(common, part, mode);
    r.dwCRCProgramReserved = HardwareCRC(common, reserved, mode);
    r.dwCRCProgramSecured = HardwareCRC(common, secured, mode);
    r.dwCRCProgramReservedSecured = HardwareCRC(common, reservedSecured, mode);
}

// The DEV_INFO part: the parameter words, the download information record after them and the
// program-range table in the last extra bytes.
Bytes ComposeDevInfo(std::vector<uint16_t> words, uint32_t extraWords, const tagDownloadInfo& info,
                     const C_CLElementArray<tagProgramAddressInfo>& ranges, int32_t bIsOnlineMode,
                     std::optional<uint32_t> targetSum) {
    const size_t w = words.size();
    // The words are this function's own copy, so these changes do not reach the caller's list and
    // a second call starts from the same values. Each special word is written only when the
    // parameter record is long enough to have it.
    if (w > engine::kDevWordModeWord) {
        words[engine::kDevWordModeWord] = bIsOnlineMode != 0 ? 1 : 0;
    }
    // With 256 extra words the extra area has 512 bytes, of which the last 256 hold the table,
    // enough for 32 ranges.
    const uint32_t slots = extraWords / 8;  // 8 bytes a range in the last extraWords bytes
    // Ranges beyond the slots are dropped, and the stored count is the reduced one, so it matches
    // the entries in the table.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(ranges.GetCount()), slots);
    if (count > 0 && w > engine::kDevWordProgramRangeCount) {
        words[engine::kDevWordProgramRangeCount] = static_cast<uint16_t>(count);
    }
    // The sum is spread over four words, one byte in each, lowest first: 0x12345678 is stored as
    // 0x78, 0x56, 0x34, 0x12. It is absent while the target program is not built yet, and the
    // words then keep their values.
    if (targetSum && w > engine::kDevWordProgramChecksum + 3) {
        for (uint32_t i = 0; i < 4; ++i) {
            words[engine::kDevWordProgramChecksum + i] =
                static_cast<uint16_t>((*targetSum >> (8 * i)) & 0xFF);
        }
    }
    // Zeroed from the start, so unused table slots and the gap between record and table read as 0.
    Bytes part((w + extraWords) * 2, 0);
    for (size_t i = 0; i < w; ++i) {
        base::StoreLe16(part.data() + 2 * i, words[i]);
    }
    uint8_t record[engine::kDownloadInfoSize];
    info.Store(record);
    // The record is cut when the extra area is shorter than it, which keeps the copy inside the
    // part.
    std::memcpy(part.data() + 2 * w, record, std::min<size_t>(sizeof record, size_t{extraWords} * 2));
    // Written after the record on purpose of order: where the record is longer than extraWords
    // bytes, the ranges replace its tail, not the other way round.
    uint8_t* table = part.data() + 2 * w + extraWords;
    for (uint32_t i = 0; i < count; ++i) {
        const tagProgramAddressInfo r = ranges.GetAt(static_cast<int>(i));
        base::StoreLe32(table + 8 * i, r.dwStartAddress);
        // The end address belongs to the range, and the table wants a length: 0x100 to 0x1FF is
        // stored as start 0x100 and length 0x100.
        base::StoreLe32(table + 8 * i + 4, r.dwEndAddress - r.dwStartAddress + 1);
    }
    return part;
}

}  // namespace

bool engine::SaveDebugImage(const std::string& path, const uint8_t* data, size_t size) {
    platform::SaveOptions options;
    options.newFileMode = 0600;  // a copy of what goes to the chip is nobody else's business
    return platform::SaveFile(path, data, size, options);
}

// Reads four little-endian words of one table entry. The index is not checked here: the caller
// keeps it below kAppPartCount and passes a buffer that holds the whole header.
tagAppPartEntry tagAppPartEntry::Load(const uint8_t* header, uint32_t index) {
    const uint8_t* p = header + engine::kAppHeaderPartTable + engine::kAppPartEntrySize * index;
    return {base::LoadLe32(p), base::LoadLe32(p + 4), base::LoadLe32(p + 8), base::LoadLe32(p + 12)};
}

// Counterpart of Load with the same four offsets; a change to one has to be made in the other. The
// same demands on index and buffer hold.
void tagAppPartEntry::Store(uint8_t* header, uint32_t index) const {
    uint8_t* p = header + engine::kAppHeaderPartTable + engine::kAppPartEntrySize * index;
    base::StoreLe32(p, dwStartSector);
    base::StoreLe32(p + 4, dwSectorCount);
    base::StoreLe32(p + 8, dwCheckSum);
    base::StoreLe32(p + 12, dwAttribute);
}

// Splits a raw header into fields and keeps the template's own bytes too, so that Store can give
// them back unchanged. The buffer must hold a full header, since no length is passed.
tagAppHeader tagAppHeader::Load(const uint8_t* in) {
    tagAppHeader header;
    // The tag is copied as plain bytes over its full length, without looking for a terminator.
    std::copy_n(in, header.szTag.size(), header.szTag.begin());
    std::copy_n(in + 4, header.abTemplate4.size(), header.abTemplate4.begin());
    header.byTemplateSectors = in[engine::kAppHeaderTemplateSectors];
    header.byTemplate7 = in[7];
    header.dwImageSectors = base::LoadLe32(in + engine::kAppHeaderImageSectors);
    header.wPartCount = base::LoadLe16(in + engine::kAppHeaderPartCount);
    std::copy_n(in + 14, header.abTemplate14.size(), header.abTemplate14.begin());
    header.dwImageCheckSum = base::LoadLe32(in + engine::kAppHeaderImageSum);
    // Reads all slots of the table whatever wPartCount says, so entries beyond that count survive
    // a Load and Store.
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        header.Parts[i] = tagAppPartEntry::Load(in, i);
    }
    std::copy_n(in + 504, header.abTemplate504.size(), header.abTemplate504.begin());
    return header;
}

// Puts each field back at the offset Load took it from. It writes straight into the caller's
// buffer and clears nothing first.
void tagAppHeader::Store(uint8_t* out) const {
    std::copy(szTag.begin(), szTag.end(), out);
    std::copy(abTemplate4.begin(), abTemplate4.end(), out + 4);
    out[engine::kAppHeaderTemplateSectors] = byTemplateSectors;
    out[7] = byTemplate7;
    base::StoreLe32(out + engine::kAppHeaderImageSectors, dwImageSectors);
    base::StoreLe16(out + engine::kAppHeaderPartCount, wPartCount);
    std::copy(abTemplate14.begin(), abTemplate14.end(), out + 14);
    base::StoreLe32(out + engine::kAppHeaderImageSum, dwImageCheckSum);
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        Parts[i].Store(out, i);
    }
    std::copy(abTemplate504.begin(), abTemplate504.end(), out + 504);
}

// The first existing of the firmware candidates, in the builder's order; empty when none exists.
std::string C_WriterProcess::FindFirmwareFile(const char* suffix, const char* bodyKey,
                                              const C_CLString& agentPath) {
    const std::string folder = m_pCommon->GetModuleFolder() + "Firmware/";
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    std::string device = body->GetDeviceNameText();
    // Only the name before the first '/' is used, so "X10/X12" looks for "X10". Without a '/' find
    // returns npos and substr keeps the whole name.
    device = device.substr(0, device.find('/'));
    const std::string main = folder + device + suffix;
    // The body's own file name wins and is looked up in the Firmware folder; the agent's path is
    // the base only when the body names no file.
    const std::string named = bodyKey[0] != '\0' ? folder + bodyKey : WithoutImageEnding(agentPath);
    std::vector<std::string> candidates;
    if (!device.empty()) {
        // Both .bin files come before both .hdb files, so a .bin under the second name is taken
        // before an .hdb with the device's name.
        candidates = {main + ".bin", named + ".bin", main + ".hdb", named + ".hdb"};
    } else {
        // Without a device name the first base would be just the folder and the suffix, which
        // belongs to no device.
        candidates = {named + ".bin", named + ".hdb"};
    }
    for (const std::string& candidate : candidates) {
        if (Exists(candidate)) {
            return candidate;
        }
    }
    // Without a body file name the agent's path comes back even though no candidate exists. A path
    // such as "fw.img" is tried only as "fw.img.bin" and "fw.img.hdb" above, so this leaves the
    // file itself to the loader and puts its path in the log.
    return bodyKey[0] == '\0' ? std::string(agentPath) : std::string();
}

// The target program's part: the agent's working copy, or without one the program file, decoded
// when it is an HDB file, without the body's leading offset, in CodeSize bytes, with its security
// bit set. The working copy holds the image as the chip takes it (bit-reversed already for a body
// that stores images so); the program file holds it as the user has it, so it is reversed here, and
// the chip gets the same bytes whether the program was opened in this process or came with a
// configuration file.
uint32_t C_WriterProcess::BuildTargetPart(const BuildFlags& flags, std::vector<uint8_t>& part) {
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    // Its code size of 0 stands for none: the program would become an empty part.
    if (body->GetLoadStatus() == BodyFileStatus::CodeSizeRefused) {
        engine::Log("**** FAIL: The body's code size was refused when it was loaded. ****");
        return engine::kProcessBodyFileLoadFailed;
    }
    // This choice decides two things: which file is read, and whether its bits still have to be
    // reversed below.
    const bool workingCopy = !m_pAgent->GetTempFilePath().empty();
    const C_CLString source = workingCopy ? m_pAgent->GetTempFilePath() : m_pAgent->GetFilePath();
    if (source.empty() || !Exists(source)) {
        engine::Log("**** FAIL: No target program file. ****");
        return engine::kProcessBinaryFileLoadFailed;
    }
    uint32_t isHDB = 0;
    const C_CLString decoded = m_pCommon->GetHDBDecodeFile(source, &isHDB);
    if (decoded.empty()) {
        engine::Log("**** FAIL: The target program file is an HDB file that does not decode. ****");
        return engine::kProcessBinaryFileLoadFailed;
    }
    // True when decoding left a separate file behind. This method has to remove it on each way out
    // from here; the source itself must never be removed.
    const bool madeCopy = isHDB != 0 && decoded != source;
    // A program longer than the body's memory (after its leading offset) is refused before it is
    // read: the file may have grown far beyond what was opened.
    struct stat st {};
    // Added in 64 bits, so a large code size plus offset cannot wrap. A code size of 0x10000 with
    // an offset of 0x100 allows a file of 0x10100 bytes, because the leading offset is cut off
    // later.
    const uint64_t longest = uint64_t{body->GetCodeSize()} + body->GetStandAloneCodeOffset();
    // A failing stat is not an error here; the read below finds out and reports it.
    if (::stat(foundation::ToNativePath(decoded).c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) > longest) {
        engine::Log("**** FAIL: The program holds 0x%llX bytes, more than the body's 0x%08X. ****",
                    static_cast<unsigned long long>(st.st_size), body->GetCodeSize());
        if (madeCopy) {
            std::remove(decoded.c_str());
        }
        return engine::kProcessBinaryFileLoadFailed;
    }
    const bool reverse = !workingCopy && body->GetSupportBitReverse() != 0;
    // Has to happen before the decoded copy is removed below.
    std::optional<Bytes> data = ReadAll(decoded);
    if (madeCopy && reverse && data) {
        // The agent's temporary program becomes the bit-reversed image.
        const C_CLString reversed = m_pCommon->GetTemplateFilePath("wmp");
        // With the reversed file set as working copy, a later build reads it and does not reverse
        // it again. When the copy fails, this build still goes on, because the bytes in memory are
        // reversed separately below.
        if (!reversed.empty() && foundation::CopyFileReverseBits(decoded.c_str(), reversed.c_str()) != 0) {
            uint32_t sum = 0;
            m_pCommon->GetCheckSumByteBase(reversed, &sum);
            m_pAgent->SetTempBinFileCheckSum(sum);
            m_pAgent->SetTempFilePath(reversed);
        } else if (!reversed.empty()) {
            std::remove(reversed.c_str());
        }
    }
    if (madeCopy) {
        std::remove(decoded.c_str());
    }
    // Tested only after the clean-up, so an unreadable decoded copy is removed as well.
    if (!data) {
        engine::Log("**** FAIL: The target program file cannot be read. ****");
        return engine::kProcessBinaryFileLoadFailed;
    }
    if (reverse) {
        // Source and target are the same buffer, so the bits are turned in place.
        foundation::ReverseBitOrder(data->data(), data->data(), data->size());
    }
    const uint32_t offset = body->GetStandAloneCodeOffset();
    if (offset > 0) {
        // Compared as signed 64-bit numbers. A file of exactly the offset's length is refused too,
        // because no program byte would be left: 0x100 - 0x100 gives 0.
        if (static_cast<int64_t>(data->size()) - int64_t{offset} <= 0) {
            engine::Log("**** FAIL: The program file is not longer than its leading offset 0x%08X. ****",
                        offset);
            return engine::kProcessInternalFailed;
        }
        // From here on index 0 is the first byte of the body's memory, which SecurityOffset relies
        // on when it subtracts the same offset.
        data->erase(data->begin(), data->begin() + offset);
    }
    // A longer program would lose its end on the chip.
    const uint32_t codeSize = body->GetCodeSize();
    // Repeats the length test on the bytes really read, since stat may have failed or the file may
    // have changed after it.
    if (data->size() > codeSize) {
        engine::Log("**** FAIL: The program holds 0x%08zX bytes, more than the body's 0x%08X. ****",
                    data->size(), codeSize);
        return engine::kProcessBinaryFileLoadFailed;
    }
    // The program's own buffer becomes the part, padded with 0xFF to the code size.
    data->resize(codeSize, 0xFF);
    part = std::move(*data);

    // Verification as the single action means that nothing is written to the chip, so the part
    // serves only for comparison.
    const bool verifyOnly = flags.verify && !flags.erase && !flags.blankCheck && !flags.program &&
                            !flags.secure && !flags.extBridge;
    const uint8_t low = body->GetScribe2VerifyMode() & 0x0F;
    const bool hardwareChecks = (low >= 3 && low <= 6) || body->GetHardwareCheckSumCount() > 0;
    // In a verify-only run with hardware checks the security bit stays as the file has it, because
    // AddTargetChecks computes its sums and CRCs from this part. In all other cases the bit is set
    // to 1, or the whole byte to 0xFF.
    if (!(verifyOnly && hardwareChecks)) {
        ForceSecurityBit(*body, part, false);
    }
    return engine::kProcessOk;
}

// Builds the parts named in PartNames, then the header, which is handed over last whether it is
// named or not. The count pointer may be null; otherwise it is kept up to date part by part, so
// after a failure it tells how many parts went to the agent before it. The count includes the
// header.
uint32_t C_WriterProcess::GenerateDownloadData(const TextList& PartNames, uint32_t dwExtraWords,
                                               int32_t bIsOnlineMode, uint32_t* pdwGeneratedPartCount,
                                               const C_CLString& VersionText) {
    engine::Log(
        "=> C_WriterProcess::GenerateDownloadData(), PartCount = %d, dwExtraWords = %u, bIsOnlineMode = %d, "
        "VersionText = %s",
        PartNames.GetCount(), dwExtraWords, bIsOnlineMode, VersionText.c_str());
    uint32_t dwRetVal = engine::kProcessOk;
    // The exit line reads dwRetVal by reference, which is why the returns below assign to it
    // first; a plain return of a code would log the old value.
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::GenerateDownloadData(), dwRetVal = 0x%08X", dwRetVal); });
    if (pdwGeneratedPartCount != nullptr) {
        *pdwGeneratedPartCount = 0;
    }
    // Parts of an earlier build would otherwise be written again at this build's places.
    for (const char* name : engine::kPartNameList) {
        m_pAgent->SetPartData(name, nullptr, 0);
    }
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    const tagPartInfoHeader* partInfo = m_pAgent->GetPartInfoHeader();
    if (body == nullptr || partInfo == nullptr) {
        engine::Log("**** FAIL: No body or no part information. ****");
        return dwRetVal = engine::kProcessDeviceParameterMissing;
    }
    if (RefuseUnplacedSerial()) {
        return dwRetVal = engine::kProcessSerialPlacementRefused;
    }
    const BuildActions act(*m_pAgent);
    // Filled by position, in another order than BuildActions has. All values are bool, so a
    // swapped pair would compile without notice.
    BuildFlags flags{act.verify, act.erase, act.blankCheck, act.program, act.secure, act.extBridge};
    const std::string folder = m_pCommon->GetModuleFolder();
    uint32_t generated = 0;
    const auto countPart = [&] {
        ++generated;
        if (pdwGeneratedPartCount != nullptr) {
            *pdwGeneratedPartCount = generated;
        }
    };
    // The counted flag is false when a part replaces one handed over before, so the part count
    // does not rise twice for the same name.
    const auto hand = [&](const char* name, const Bytes& data, bool counted) {
        m_pAgent->SetPartData(name, data.data(), static_cast<uint32_t>(data.size()));
        if (counted) {
            countPart();
        }
    };

    uint32_t start = 0, end = 0;
    GetProgramWindow(*body, &start, &end);
    C_CLElementArray<tagProgramAddressInfo> ranges;
    // The program ranges inside the window go into the table at the end of DEV_INFO.
    GetProgramOTPInfoInRange(start, end, body, ranges, 1);

    const std::optional<Bytes> appTemplate =
        ReadAll(InProgramFolder(folder, m_pAgent->GetAppHeaderFilePath()));
    // A longer template is accepted, but only its first kAppHeaderSize bytes become the header; a
    // shorter one could not be patched at the fixed offsets.
    if (!appTemplate || appTemplate->size() < engine::kAppHeaderSize) {
        engine::Log("**** FAIL: Load App Header template fail. ****");
        return dwRetVal = engine::kProcessAppHeaderLoadFailed;
    }
    Bytes header(appTemplate->begin(), appTemplate->begin() + engine::kAppHeaderSize);
    // Records the size of the whole template file, not just of the header used: it is rounded up
    // to full sectors and held at 255 to fit the byte.
    header[engine::kAppHeaderTemplateSectors] = static_cast<uint8_t>(
        std::min<size_t>((appTemplate->size() + engine::kSectorSize - 1) / engine::kSectorSize, 0xFF));
    // The count is that of the whole table, not of the parts built; parts left out keep an empty
    // entry.
    base::StoreLe16(header.data() + engine::kAppHeaderPartCount, engine::kAppPartCount);

    tagDownloadInfo info = BuildDownloadInfo(*m_pAgent, *body, act, VersionText, *m_pCommon);
    std::optional<uint32_t> targetSum;
    std::vector<Bytes> parts(engine::kAppPartCount);
    std::vector<bool> built(engine::kAppPartCount, false);
    // The program, by far the largest part, goes to the agent without a copy and is read from
    // there afterwards; its sum is known from the device information.
    std::vector<bool> handedOver(engine::kAppPartCount, false);
    std::vector<std::optional<uint32_t>> sums(engine::kAppPartCount);
    std::vector<uint16_t> devWords;
    int devInfoIndex = -1;

    const auto requested = [&](const C_CLString& name) {
        // A table slot without a name never counts as requested, even if the list holds an empty
        // text.
        if (name.empty()) {
            return false;
        }
        for (int k = 0; k < PartNames.GetCount(); ++k) {
            if (PartNames.GetAt(k) == name) {
                return true;
            }
        }
        return false;
    };
    // A part file; false when it exists but cannot be loaded.
    const auto loadFile = [&](const std::string& path, Bytes& out) {
        uint32_t size = 0;
        const auto data = LoadPartFile(C_CLString(path), &size);
        if (data == nullptr) {
            return false;
        }
        out.assign(data.get(), data.get() + size);
        return true;
    };

    // Follows the order of the part table, not that of PartNames. This order also decides the
    // places in the image.
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        const C_CLString& name = partInfo->PartName[i];
        if (!requested(name)) {
            continue;
        }
        // The slot is the place in the fixed name list and serves to number the MULTI_BIN and
        // CONFIG_DATA parts; i is the place in this body's table. The two need not agree.
        const int slot = engine::FindPartSlot(name.c_str());
        Bytes data;
        bool build = true;
        if (name == "FIRMWARE" || name == "MULTI_BIN_0") {
            const bool main = name == "FIRMWARE";
            const std::string path = main ? FindFirmwareFile("_Main", body->GetScribeIIFirmwareFile(),
                                                             m_pAgent->GetStandardFirmwareFilePath())
                                          : FindFirmwareFile("_Sub", body->GetScribeIIMultiBin0FilePath(),
                                                             m_pAgent->GetMultiBin0FilePath());
            if (!loadFile(path, data)) {
                engine::Log("**** FAIL: Load %s file fail, File Path = %s. ****", name.c_str(), path.c_str());
                return dwRetVal = engine::kProcessFirmwareLoadFailed;
            }
        } else if (name == "DFU_BIN") {
            if (!loadFile(InProgramFolder(folder, m_pAgent->GetDFURootFirmwareFilePath()), data)) {
                engine::Log("**** FAIL: Load DFU firmware file fail. ****");
                return dwRetVal = engine::kProcessOnlineFirmwareLoadFailed;
            }
        } else if (name == "DEV_INFO") {
            uint32_t count = 0;
            const auto words = m_pAgent->GetDeviceParameterSetting(&count);
            if (words == nullptr || count == 0) {
                engine::Log("**** FAIL: No device parameter record. ****");
                return dwRetVal = engine::kProcessDeviceParameterMissing;
            }
            devWords.assign(words.get(), words.get() + count);
            // When TARGET_BIN comes later in the table, the sum and the checks are still missing
            // here and this part is composed again there. When it came earlier, both are already
            // in place and this result is final.
            data = ComposeDevInfo(devWords, dwExtraWords, info, ranges, bIsOnlineMode, targetSum);
            devInfoIndex = static_cast<int>(i);
        } else if (name == "PROGRAM_LIMIT") {
            // With the action off the part is not built and its entry stays empty, which is no
            // error.
            build = act.limit;
            if (build) {
                uint32_t size = 0;
                const auto limit = BuildProgramLimitPart(&size);
                data.assign(limit.get(), limit.get() + size);
            }
        } else if (name == "SERIAL_NUMBER") {
            // Without the program action the writer programs no serial numbers: the entry stays
            // empty.
            build = act.serial && act.program;
            if (build) {
                uint32_t size = 0;
                const auto serials = BuildSerialNumberPart(&size);
                if (serials == nullptr || size == 0) {
                    engine::Log("**** FAIL: Generate serial number part fail. ****");
                    return dwRetVal = engine::kProcessSerialNumberPartFailed;
                }
                data.assign(serials.get(), serials.get() + size);
            }
        } else if (name == "TARGET_BIN") {
            if (const uint32_t r = BuildTargetPart(flags, data); r != engine::kProcessOk) {
                return dwRetVal = r;
            }
            // Taken while the bytes are still here, since the buffer is moved to the agent further
            // down.
            targetSum = ByteSum(data);
            AddTargetChecks(info, *body, data, *m_pCommon);
            // DEV_INFO was composed before the program was known, so it is made anew and replaces
            // the copy the agent has. Without this the writer would get a record without the
            // program's sum and checks.
            if (devInfoIndex >= 0) {
                parts[devInfoIndex] =
                    ComposeDevInfo(devWords, dwExtraWords, info, ranges, bIsOnlineMode, targetSum);
                hand("DEV_INFO", parts[devInfoIndex], false);
            }
        } else if (slot >= engine::FindPartSlot("MULTI_BIN_1") &&
                   slot <= engine::FindPartSlot("MULTI_BIN_8")) {
            // Subtracting the slot of MULTI_BIN_0 makes n the number in the name, so MULTI_BIN_3
            // gives 3. This needs the names to stand one after another in the name list.
            const int n = slot - engine::FindPartSlot("MULTI_BIN_0");
            const std::string path = PartFilePath(MultiBinFileName(n), MultiBinAgentPath(n));
            // A missing file leaves the entry empty, while a file that exists but does not load
            // stops the build.
            build = Exists(path);
            if (build && !loadFile(path, data)) {
                return dwRetVal = engine::kProcessMultiBinLoadFailed;
            }
        } else if (slot >= engine::FindPartSlot("CONFIG_DATA0") &&
                   slot <= engine::FindPartSlot("CONFIG_DATA4")) {
            const int n = slot - engine::FindPartSlot("CONFIG_DATA0");
            const std::string path = PartFilePath(ConfigDataFileName(n), ConfigDataAgentPath(n));
            // CONFIG_DATA0 is required: it is loaded even when its file is missing, and so fails.
            // The others may be absent.
            build = n == 0 || Exists(path);
            if (build && !loadFile(path, data)) {
                engine::Log("**** FAIL: Load %s file fail, File Path = %s. ****", name.c_str(), path.c_str());
                return dwRetVal = engine::kProcessConfigDataLoadFailed;
            }
        } else {
            build = false;  // the header is no part of the table
        }
        if (!build) {
            continue;
        }
        built[i] = true;
        if (name == "TARGET_BIN") {
            // Stored here so that the placement loop need not add up the program's bytes a second
            // time.
            sums[i] = targetSum;
            handedOver[i] = true;
            parts[i].clear();
            m_pAgent->SetPartData(name.c_str(), std::move(data));
            countPart();
            continue;
        }
        parts[i] = std::move(data);
        hand(name.c_str(), parts[i], true);
    }
    std::vector<C_FusewrightAgent::SharedPart> held(engine::kAppPartCount);
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        // Fetches the program back from the agent for the steps below, because its entry in parts
        // is empty after the move.
        if (handedOver[i]) {
            held[i] = m_pAgent->SharedPartData(partInfo->PartName[i].c_str());
        }
    }
    // Returns a reference into held or parts, so neither may be changed while the placement, the
    // sum and the debug image use it.
    const auto bytesOf = [&](uint32_t i) -> const Bytes& { return held[i] != nullptr ? *held[i] : parts[i]; };

    // Placement: each part on the next 64 KB boundary after the one before.
    std::vector<tagAppPartEntry> entries(engine::kAppPartCount);
    uint64_t next = engine::kFirstPartSector;
    // With no part built the image is one sector long.
    uint64_t imageSectors = 1;
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        // An empty entry also gets a start sector, namely the place the next built part will take,
        // so two entries can name the same start.
        entries[i].dwStartSector = static_cast<uint32_t>(next);
        if (!built[i] || bytesOf(i).empty()) {
            continue;  // an empty entry: no sectors, no sum, no attribute
        }
        const uint64_t count = (bytesOf(i).size() + engine::kSectorSize - 1) / engine::kSectorSize;
        entries[i].dwSectorCount = static_cast<uint32_t>(count);
        entries[i].dwCheckSum = sums[i] ? *sums[i] : ByteSum(bytesOf(i));
        entries[i].dwAttribute = partInfo->PartAttribute[i];
        // The image ends with the last part, without padding to the next boundary. With an
        // alignment of 128 sectors, a part of 5 sectors at sector 128 makes the image 133 sectors
        // long, and the next part starts at 256.
        imageSectors = next + count;
        next = (next + count + engine::kPartAlignSectors - 1) / engine::kPartAlignSectors *
               engine::kPartAlignSectors;
    }
    // The erase blocks of the last part must stay below the user area with the writer ID and the
    // calibration data.
    const uint64_t offset = m_pAgent->GetUserAreaSectorOffset();
    // Erasing works in whole blocks, so the end is rounded up before the comparison: 133 sectors
    // count as 256 with blocks of 128.
    const uint64_t erasedEnd = (imageSectors + engine::kPartAlignSectors - 1) / engine::kPartAlignSectors *
                               engine::kPartAlignSectors;
    // The rounded end is the first sector after the erased ones, so reaching exactly the start of
    // the user area is still allowed.
    if (erasedEnd + offset > engine::kUserAreaFlashSector) {
        engine::Log("**** FAIL: The image of 0x%llX sectors reaches the user area. ****",
                    static_cast<unsigned long long>(imageSectors));
        return dwRetVal = engine::kProcessImageFailed;
    }

    // The entries have to be in the header before its sum is taken below, because the image sum
    // covers the part table.
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        entries[i].Store(header.data(), i);
    }
    // The sum runs over the image as the template left the length and sum fields, before the
    // builder stores them. The image is the header, the parts in their places (they never overlap
    // the header or each other) and 0xFF in every other byte, so its sum is the parts' sums plus
    // the header's plus 0xFF for each byte of fill, without laying the image out.
    const uint64_t imageSize = imageSectors * engine::kSectorSize;
    uint64_t filled = header.size();
    uint32_t sum = ByteSum(header);
    for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
        // The same condition as in the placement loop: a part without bytes has no place in the
        // image and must add neither length nor sum.
        if (built[i] && !bytesOf(i).empty()) {
            filled += bytesOf(i).size();
            sum += entries[i].dwCheckSum;
        }
    }
    // Multiplied in 64 bits and then cut to the low 32, as the running sum wraps in the same way.
    // An image of 1024 bytes with 1000 filled adds 24 * 255 = 6120.
    sum += static_cast<uint32_t>((imageSize - filled) * 0xFF);
    base::StoreLe32(header.data() + engine::kAppHeaderImageSum, sum);
    base::StoreLe32(header.data() + engine::kAppHeaderImageSectors, static_cast<uint32_t>(imageSectors));
    hand("APPHEADER", header, true);

    if (m_pAgent->GetDebugSaveFileStatus() != 0) {
        // The image is laid out in memory only for this debug file; the agent gets the parts
        // singly.
        Bytes image(imageSize, 0xFF);
        for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
            const Bytes& part = bytesOf(i);
            if (built[i] && !part.empty()) {
                std::copy(part.begin(), part.end(),
                          image.begin() + uint64_t{entries[i].dwStartSector} * engine::kSectorSize);
            }
        }
        // This header already holds the final sum and length fields, so adding up the bytes of the
        // saved file need not give the stored sum.
        std::copy(header.begin(), header.end(), image.begin());
        const std::string path = m_pCommon->GetTemplatePath() + engine::kDebugImageFileName;
        if (!engine::SaveDebugImage(path, image.data(), image.size())) {
            engine::Log("**** FAIL: Save the debug image fail, File Path = %s. ****", path.c_str());
            // By now all parts are with the agent, yet a debug file that cannot be saved still
            // makes the build fail.
            return dwRetVal = engine::kProcessImageFailed;
        }
    }
    return dwRetVal;
}

// A MULTI_BIN or CONFIG_DATA part's file: the body's file name in the Firmware folder (".bin" when
// that exists, else ".hdb"), or the agent's path when the body names none.
std::string C_WriterProcess::PartFilePath(const char* bodyName, const C_CLString& agentPath) const {
    if (bodyName[0] == '\0') {
        return agentPath;
    }
    const std::string base = m_pCommon->GetModuleFolder() + "Firmware/" + bodyName;
    // The .hdb path is returned without a test, so the file may not exist; callers check it or let
    // the load fail.
    return Exists(base + ".bin") ? base + ".bin" : base + ".hdb";
}

// The caller keeps n between 0 and 8; it is not checked. Entry 0 is there so that n equals the
// number in the part's name.
const char* C_WriterProcess::MultiBinFileName(int n) const {
    const C_WriterDaughterBoardInfo* b = m_pAgent->GetBodyInfo();
    const char* names[] = {b->GetScribeIIMultiBin0FilePath(), b->GetScribeIIMultiBin1FilePath(),
                           b->GetScribeIIMultiBin2FilePath(), b->GetScribeIIMultiBin3FilePath(),
                           b->GetScribeIIMultiBin4FilePath(), b->GetScribeIIMultiBin5FilePath(),
                           b->GetScribeIIMultiBin6FilePath(), b->GetScribeIIMultiBin7FilePath(),
                           b->GetScribeIIMultiBin8FilePath()};
    return names[n];
}

// Same numbering and range as MultiBinFileName, since PartFilePath gets the two results for the
// same n.
C_CLString C_WriterProcess::MultiBinAgentPath(int n) const {
    const C_FusewrightAgent& a = *m_pAgent;
    const C_CLString paths[] = {a.GetMultiBin0FilePath(), a.GetMultiBin1FilePath(), a.GetMultiBin2FilePath(),
                                a.GetMultiBin3FilePath(), a.GetMultiBin4FilePath(), a.GetMultiBin5FilePath(),
                                a.GetMultiBin6FilePath(), a.GetMultiBin7FilePath(), a.GetMultiBin8FilePath()};
    return paths[n];
}

// The caller keeps n between 0 and 4; GenerateDownloadData makes sure of it by testing the slot
// against CONFIG_DATA0 and CONFIG_DATA4 first.
const char* C_WriterProcess::ConfigDataFileName(int n) const {
    const C_WriterDaughterBoardInfo* b = m_pAgent->GetBodyInfo();
    const char* names[] = {b->GetScribeIIConfigData0FilePath(), b->GetScribeIIConfigData1FilePath(),
                           b->GetScribeIIConfigData2FilePath(), b->GetScribeIIConfigData3FilePath(),
                           b->GetScribeIIConfigData4FilePath()};
    return names[n];
}

// Must list the paths in the order of ConfigDataFileName, or a part would fall back to another
// part's file when the body names none.
C_CLString C_WriterProcess::ConfigDataAgentPath(int n) const {
    const C_FusewrightAgent& a = *m_pAgent;
    const C_CLString paths[] = {a.GetConfigurationData0FilePath(), a.GetConfigurationData1FilePath(),
                                a.GetConfigurationData2FilePath(), a.GetConfigurationData3FilePath(),
                                a.GetConfigurationData4FilePath()};
    return paths[n];
}
