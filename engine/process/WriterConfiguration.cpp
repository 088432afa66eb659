// Configuration files: a whole download set-up (the agent's settings, the serial-number list and
// the program file itself) kept in one writer HDB file. The HDB's program data is the decoded
// content: a 3,072-byte settings record tagged "QVFZ", the serial data and the program bytes. The
// record carries a byte sum over the whole content, so any change to it is found on load.
#include "engine/process/WriterConfiguration.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/EngineLog.h"
#include "engine/base/RecordFields.h"
#include "engine/base/ResultCodes.h"
#include "engine/base/TemplateFolderNames.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/SumRV.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"

namespace {

using device::ExitLog;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRecordSize = C_WriterProcess::kConfigurationRecordSize;
static_assert(kRecordSize == tagWriterConfiguration::kSize);
constexpr char kHDBBodyName[] = "QVWRITER_FOR_MP";
// The serial data of a full budget: each serial number of length bytes takes 2 x length digits of
// the budget, so whatever the length the data holds at most half the budget in bytes.
constexpr uint64_t kMaxSerialDataSize = C_WriterProcess::kSerialNumberDigitBudget / 2;
// No decoded content is larger than a record, a full serial budget and a program as large as the
// writer's application area: a larger one does not belong to a download set-up.
constexpr uint64_t kMaxContentSize = kRecordSize + kMaxSerialDataSize + engine::kApplicationAreaSize;

// Every field of the settings record with its offset, for reading and writing alike.
template <typename Record, typename Visit>
void ForEachField(Record& r, Visit visit) {
    visit(0x000, r.szTag);
    visit(0x004, r.byVersion);
    visit(0x005, r.dwCheckSum);
    visit(0x009, r.szBodyName);
    visit(0x029, r.szFileName);
    visit(0x069, r.dwFileSize);
    visit(0x06D, r.dwFileCheckSum);
    visit(0x071, r.byConfigurationType);
    visit(0x080, r.dwStartAddress);
    visit(0x084, r.dwEndAddress);
    visit(0x088, r.byOnlineMode);
    visit(0x089, r.byErase);
    visit(0x08A, r.byBlankCheck);
    visit(0x08B, r.byProgram);
    visit(0x08C, r.byVerify);
    visit(0x08D, r.bySecure);
    visit(0x08E, r.byADTrim);
    visit(0x08F, r.bySerialNumber);
    visit(0x090, r.byProgramLimit);
    visit(0x091, r.byOSCTrim);
    visit(0x092, r.dwOSCTrimFrequency);
    visit(0x096, r.byOSCTrimPositive);
    visit(0x097, r.byOSCTrimNegative);
    visit(0x098, r.byLowVDDVerify);
    visit(0x099, r.byExtBridge);
    visit(0x09A, r.dwLanguageID);
    visit(0x09E, r.wExtBridgeCheckBusy);
    visit(0x0A0, r.dwExtBridgeTimeout);
    visit(0x0AE, r.wVDDIdealValue);
    visit(0x0B0, r.dwVDDVoltage);
    visit(0x0B4, r.byRefVoltageIndex);
    visit(0x0B5, r.dwTargetVoltage);
    visit(0x0B9, r.byInternalCLKIndex);
    visit(0x0BA, r.bySHCLKIndex);
    visit(0x0BB, r.byADCLKIndex);
    visit(0x0BC, r.wThresholdWhole);
    visit(0x0BE, r.wThresholdFraction);
    visit(0x0C0, r.dwADValue);
    visit(0x0C5, r.wChargeTime);
    visit(0x0C7, r.bySerialActualSize);
    visit(0x0C8, r.dwSerialDataOffset);
    visit(0x0CC, r.dwSerialDataSize);
    visit(0x150, r.bySerialLength);
    visit(0x151, r.bySerialType);
    visit(0x152, r.dwSerialStartAddress);
    visit(0x156, r.dwSerialCSVVersion);
    visit(0x15B, r.byOTPLED);
    visit(0x15C, r.dwOTPLEDNumber);
    visit(0x160, r.dwProgramLimitCount);
    visit(0x164, r.szTopSideMark);
    visit(0x184, r.szPassword);
    visit(0x1A4, r.szDeviceWriterID);
    visit(0x1C4, r.szOldWriterID);
    visit(0x1E4, r.szNewWriterID);
    visit(0x204, r.szTitle);
    visit(0x244, r.szLogoFileName);
}

// The content's sum with the four checksum bytes taken as 0 (no content reaches 4 GB).
uint32_t ContentSum(const uint8_t* content, size_t size) {
    return C_SumRV::GetByteSum(content, static_cast<uint32_t>(size), 0) -
           C_SumRV::GetByteSum(content + tagWriterConfiguration::kCheckSumOffset, 4, 0);
}

uint8_t Low8(int64_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The last component of a stored name: the part after the last '/' or '\'. Empty when nothing
// usable is left ("", "." or ".."), so a name from a file never leads out of a folder.
std::string PlainFileName(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    std::string plain = cut == std::string::npos ? name : name.substr(cut + 1);
    if (plain == "." || plain == "..") {
        plain.clear();
    }
    return plain;
}

// A text into its field of the record being built; one that does not fit refuses the save.
template <size_t N>
bool PutText(std::array<char, N>& field, const std::string& text, const char* name) {
    if (!tagWriterConfiguration::SetText(field, text)) {
        engine::Log("**** FAIL: The %s holds %zu characters; its field takes %zu. ****", name, text.size(),
                    N);
        return false;
    }
    return true;
}

// A decimal percentage text as the record keeps it: ten times its value, the digits after the
// first decimal dropped (2.5 gives 25).
uint8_t PercentByte(const CFusewrightCommon& common, const C_CLString& text) {
    const int whole = common.GetDecimalInt(text);
    const int tenths = static_cast<int>(10.0f * common.GetDecimalFloat(text));
    return Low8(int64_t{10} * whole + tenths);
}

C_CLString PercentText(uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", value / 10, value % 10);
    return C_CLString(text);
}

C_CLString HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return C_CLString(text);
}

// What the record says of the content, judged from the record alone (the first kRecordSize
// bytes): its tag and version, and serial data and program bytes that a download can take (the
// serial data within the budget, the program no larger than the application area), so that the
// content never has to be larger than kMaxContentSize. False refuses the content.
bool RecordHoldsTogether(const uint8_t* start, size_t size, C_WriterProcess::ConfigurationLayout& layout) {
    if (size < kRecordSize) {
        return false;
    }
    const tagWriterConfiguration record = tagWriterConfiguration::Load(start);
    if (record.szTag != std::to_array(tagWriterConfiguration::kTag) ||
        record.byVersion != tagWriterConfiguration::kVersion) {
        return false;
    }
    layout.dwType = record.byConfigurationType;
    layout.qwSerialOffset = record.dwSerialDataOffset;
    layout.qwSerialSize = record.dwSerialDataSize;
    layout.qwProgramOffset = uint64_t{kRecordSize} + layout.qwSerialSize;
    layout.qwProgramSize = record.szFileName[0] != 0 ? record.dwFileSize : 0;
    if (layout.qwSerialSize > kMaxSerialDataSize || layout.qwProgramSize > engine::kApplicationAreaSize) {
        engine::Log(
            "**** FAIL: The record describes 0x%llX bytes of serial data and 0x%llX program bytes. ****",
            static_cast<unsigned long long>(layout.qwSerialSize),
            static_cast<unsigned long long>(layout.qwProgramSize));
        return false;
    }
    return true;
}

// The decoded content of a configuration file. An HDB file's image is judged by its record before
// it is unpacked, and unpacked no further than any content may reach; a file that is no HDB file
// is the content itself. The unpacked copy lives in the private folder only while it is read;
// tempError receives the system's error where the folder could not take it (else 0).
bool ReadContent(const std::string& path, Bytes& content, int& tempError) {
    content.clear();
    tempError = 0;
    if (!C_QVHeaderBinFile::IsContainer(path.c_str())) {
        // A file larger than any content is refused from its size, before it is read.
        return engine::zip::ReadWholeFile(path, content, kMaxContentSize);
    }
    C_QVHeaderBinFile hdb;
    hdb.SetBinSizeLimit(kMaxContentSize);
    Bytes start;
    C_WriterProcess::ConfigurationLayout layout;
    if (hdb.ReadImageStart(path.c_str(), kRecordSize, start) == 0 ||
        !RecordHoldsTogether(start.data(), start.size(), layout)) {
        return false;
    }
    std::string imagePath;
    errno = 0;
    const int fd = platform::CreateTempFile("wmp", imagePath);
    if (fd < 0) {
        tempError = errno != 0 ? errno : EIO;
        return false;
    }
    ::close(fd);
    hdb.SetBinFilePath(imagePath.c_str());
    const bool loaded = hdb.Load(path.c_str(), 1) != 0;
    tempError = loaded ? 0 : hdb.GetBinWriteError();
    const bool read = loaded && engine::zip::ReadWholeFile(imagePath, content, kMaxContentSize);
    ::unlink(imagePath.c_str());
    return read;
}

}  // namespace

void tagWriterConfiguration::Store(uint8_t* out) const {
    std::memset(out, 0, kSize);
    ForEachField(*this, [out](uint32_t at, const auto& v) { engine::StoreField(out + at, v); });
}

tagWriterConfiguration tagWriterConfiguration::Load(const uint8_t* in) {
    tagWriterConfiguration r;
    ForEachField(r, [in](uint32_t at, auto& v) { engine::LoadField(in + at, v); });
    return r;
}

void tagWriterConfiguration::Seal(uint8_t* content, size_t size) {
    base::StoreLe32(content + kCheckSumOffset, ContentSum(content, size));
}

bool C_WriterProcess::CheckConfigurationContent(const uint8_t* Content, size_t Size,
                                                ConfigurationLayout* Layout) {
    if (Content == nullptr || Size < kRecordSize || Size > kMaxContentSize) {
        return false;
    }
    ConfigurationLayout layout;
    if (!RecordHoldsTogether(Content, Size, layout)) {
        return false;
    }
    const tagWriterConfiguration record = tagWriterConfiguration::Load(Content);
    if (ContentSum(Content, Size) != record.dwCheckSum || record.byConfigurationType == 0) {
        return false;
    }
    if (layout.qwSerialSize > 0 && layout.qwSerialOffset + layout.qwSerialSize > Size) {
        return false;
    }
    if (layout.qwProgramOffset + layout.qwProgramSize > Size) {
        return false;
    }
    if (Layout != nullptr) {
        *Layout = layout;
    }
    return true;
}

uint32_t C_WriterProcess::SaveWriterConfiguration(const C_CLString& HDBFilePath, int32_t ConfigurationType) {
    engine::Log("=> C_WriterProcess::SaveWriterConfiguration(), HDBFilePath = %s, ConfigurationType = %d",
                HDBFilePath.c_str(), ConfigurationType);
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::SaveWriterConfiguration(), dwRetVal = 0x%08X", dwRetVal); });
    const auto refuse = [&](const char* why) {
        engine::Log("**** FAIL: %s ****", why);
        return dwRetVal = engine::kProcessConfigurationWriteFailed;
    };

    C_CLElementArray<C_CLString> nameParts;
    m_pCommon->SplitString(m_pAgent->GetBodyName(), C_CLString("/"), nameParts);
    // The file at the path is replaced only by a complete new one (the HDB save renames it over
    // the old file), so a refused or failed save leaves the earlier configuration as it was.
    if (nameParts.GetCount() == 0) {
        return refuse("No body is selected.");
    }
    if (ConfigurationType < 1 || ConfigurationType > 3) {
        return refuse("The configuration type is not 1, 2 or 3.");
    }

    tagWriterConfiguration record;
    record.szTag = std::to_array(tagWriterConfiguration::kTag);
    record.byVersion = tagWriterConfiguration::kVersion;
    if (!PutText(record.szBodyName, nameParts.GetAt(0), "body name")) {
        return refuse("The body name does not fit.");
    }
    record.byConfigurationType = Low8(ConfigurationType);
    record.dwLanguageID = m_pAgent->GetLanguageID();

    // The program file, when there is one.
    const C_CLString programPath = m_pAgent->GetFilePath();
    const bool hasProgram = !programPath.empty() && foundation::FileExists(programPath.c_str()) != 0;
    uint32_t programSize = 0;
    if (hasProgram) {
        std::string name = m_pCommon->GetFileName(programPath, true);
        if (name.find('.') == std::string::npos) {
            name += '.';
        }
        if (!PutText(record.szFileName, name, "program file name")) {
            return refuse("The program file name does not fit.");
        }
        programSize = m_pAgent->GetBinFileSize();
        if (programSize > engine::kApplicationAreaSize) {
            // No download takes it, and no load would take the file.
            return refuse("The program file is larger than the application area.");
        }
        record.dwFileSize = programSize;
        uint32_t checksum = m_pAgent->GetBinFileCheckSum();
        if (m_pAgent->GetSecureAction() == 0 && m_pAgent->GetIsHDBFile() == 0) {
            // The sum of the bytes as the chip takes them, which every window of this set-up shows:
            // the working copy holds them so (bit-reversed already for a body that stores images
            // reversed); the program file holds them as the user has it, so without a working copy
            // (a program that came with a configuration file) it is summed as the download takes
            // it, bit-reversed for such a body. The bytes stored below stay the file's.
            const C_CLString workingCopy = m_pAgent->GetTempFilePath();
            const bool useCopy = !workingCopy.empty() && foundation::FileExists(workingCopy.c_str()) != 0;
            const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
            const bool reversed = !useCopy && body != nullptr && body->GetSupportBitReverse() != 0;
            GetPartFileChecksum(useCopy ? workingCopy : programPath, &checksum, reversed ? 1 : 0);
        }
        record.dwFileCheckSum = checksum;
    } else {
        record.dwFileCheckSum = m_pAgent->GetBinFileCheckSum();
    }

    record.dwStartAddress = m_pAgent->GetStartAddress();
    record.dwEndAddress = m_pAgent->GetEndAddress();
    record.byOnlineMode = Low8(m_pAgent->GetOnlineModeEnable());
    record.byErase = Low8(m_pAgent->GetEraseAction());
    record.byBlankCheck = Low8(m_pAgent->GetBlankCheckAction());
    record.byProgram = Low8(m_pAgent->GetProgramAction());
    record.byVerify = Low8(m_pAgent->GetVerifyAction());
    record.bySecure = Low8(m_pAgent->GetSecureAction());
    record.byADTrim = Low8(m_pAgent->GetADTrimAction());
    record.bySerialNumber = Low8(m_pAgent->GetSerialNumberAction());
    record.byProgramLimit = Low8(m_pAgent->GetProgramTimeLimitAction());
    record.byOSCTrim = Low8(m_pAgent->GetOSCTrimAction());
    record.byExtBridge = Low8(m_pAgent->GetExtBridgeAction());
    record.byOTPLED = Low8(m_pAgent->GetOTPLEDAction());
    if (m_pAgent->GetOTPLEDAction() != 0) {
        record.dwOTPLEDNumber = m_pAgent->GetOTPLEDNumber();
    }

    if (m_pAgent->GetOSCTrimAction() != 0) {
        record.dwOSCTrimFrequency = m_pAgent->GetOSCTrimFrequency();
        record.byOSCTrimPositive = PercentByte(*m_pCommon, m_pAgent->GetOSCTrimPercentPositive());
        record.byOSCTrimNegative = PercentByte(*m_pCommon, m_pAgent->GetOSCTrimPercentNegative());
    }
    if (m_pAgent->GetADTrimAction() != 0) {
        record.wVDDIdealValue = static_cast<uint16_t>(static_cast<uint32_t>(m_pAgent->GetVDDIdealValue()));
        record.dwVDDVoltage = m_pCommon->String2Hex(m_pAgent->GetVDDVoltage());
        record.byRefVoltageIndex = Low8(m_pAgent->GetRefVoltageIndex());
        record.dwTargetVoltage = m_pCommon->String2Hex(m_pAgent->GetTargetVoltage());
        record.byInternalCLKIndex = Low8(m_pAgent->GetInternalCLKIndex());
        record.bySHCLKIndex = Low8(m_pAgent->GetSHCLKIndex());
        record.byADCLKIndex = Low8(m_pAgent->GetADCLKIndex());
        const std::string threshold = m_pAgent->GetThreshold();
        const size_t point = threshold.find('.');
        if (point != std::string::npos) {
            record.wThresholdWhole =
                static_cast<uint16_t>(m_pCommon->String2Hex(C_CLString(threshold.substr(0, point))));
            record.wThresholdFraction =
                static_cast<uint16_t>(m_pCommon->String2Hex(C_CLString(threshold.substr(point + 1))));
        }
        record.dwADValue = m_pCommon->String2Hex(m_pAgent->GetADValue());
    }
    record.wChargeTime = static_cast<uint16_t>(m_pAgent->GetVDDTargetBoardChargeTime());
    if (!m_pAgent->GetBodyScribe2ReadVdd2().empty()) {
        record.byLowVDDVerify = Low8(m_pAgent->GetLowVDDVerifyStatus());
    }
    if (m_pAgent->GetExtBridgeAction() != 0) {
        record.wExtBridgeCheckBusy =
            static_cast<uint16_t>(m_pAgent->GetExtBridgeCheckBusyAction() != 0 ? 1 : 0);
        record.dwExtBridgeTimeout = static_cast<uint32_t>(m_pAgent->GetExtBridgeTimeout() & 0xFFFFFFFF);
    }

    // The serial data: the list packed as the download's serial-number part packs it.
    Bytes serialData;
    TextList serials;
    m_pAgent->GetSerialNumberListArray(serials);
    if (m_pAgent->GetSerialNumberAction() != 0 && serials.GetCount() > 0) {
        uint32_t size = 0;
        const auto data = BuildSerialNumberPart(&size);
        if (data == nullptr || size == 0) {
            // Saving the set-up without its serial numbers would lose them.
            return refuse("The serial-number list cannot be packed.");
        }
        serialData.assign(data.get(), data.get() + size);
        record.bySerialActualSize = Low8(m_pAgent->GetSerialNumberActualSize());
        record.dwSerialDataOffset = kRecordSize;
        record.dwSerialDataSize = size;
        record.bySerialLength = Low8(m_pAgent->GetSerialNumberLength());
        record.bySerialType = Low8(m_pAgent->GetSerialNumberType());
        record.dwSerialStartAddress = m_pAgent->GetSerialNumberStartAddress();
        record.dwSerialCSVVersion = m_pAgent->GetSerialNumberCSVVersion();
    }
    if (m_pAgent->GetProgramTimeLimitAction() != 0) {
        record.dwProgramLimitCount = m_pAgent->GetProgramLimitTimeSize();
    }

    const bool textsFit =
        PutText(record.szTopSideMark, m_pAgent->GetTopSideMatk(), "top-side mark") &&
        PutText(record.szPassword, m_pAgent->GetPasswordForMassProduction(), "mass-production password") &&
        PutText(record.szDeviceWriterID, m_pAgent->GetDeviceWriterID(), "device writer ID") &&
        PutText(record.szOldWriterID, m_pAgent->GetOldWriterID(), "old writer ID") &&
        PutText(record.szNewWriterID, m_pAgent->GetNewWriterID(), "new writer ID") &&
        PutText(record.szTitle, m_pAgent->GetFusewrightMPTitleName(), "title") &&
        PutText(record.szLogoFileName, m_pAgent->GetFusewrightMPLogoFileName(), "logo file name");
    if (!textsFit) {
        return refuse("A text does not fit its field.");
    }

    // The content: record, serial data, program bytes as the file holds them on disk.
    Bytes content(uint64_t{kRecordSize} + serialData.size() + programSize, 0);
    std::copy(serialData.begin(), serialData.end(), content.begin() + kRecordSize);
    if (hasProgram && programSize > 0) {
        Bytes file;
        if (!engine::zip::ReadWholeFile(programPath, file) || file.size() < programSize) {
            // A configuration with a cut program would program wrong chips.
            return refuse("The program file cannot be read in full.");
        }
        std::copy_n(file.begin(), programSize, content.begin() + kRecordSize + serialData.size());
    }
    record.Store(content.data());
    tagWriterConfiguration::Seal(content.data(), content.size());

    const std::string temp = platform::WriteTempFile("wmp", content.data(), content.size());
    if (temp.empty()) {
        return refuse("The temporary content file cannot be written.");
    }
    const int saved =
        m_pCommon->SaveToFusewrightHDBFile(HDBFilePath, C_CLString(temp), C_CLString(kHDBBodyName), 0);
    ::unlink(temp.c_str());
    if (saved != 1) {
        return refuse("The configuration file cannot be written.");
    }
    return dwRetVal;
}

uint32_t C_WriterProcess::ReadWriterConfiguration(const C_CLString& HDBFilePath, const C_CLString& Password,
                                                  int32_t bCheckPassword, tagConfigurationFile& File) {
    // The password never reaches the log.
    engine::Log("=> C_WriterProcess::ReadWriterConfiguration(), HDBFilePath = %s, bCheckPassword = %d",
                HDBFilePath.c_str(), bCheckPassword);
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine([&] {
        engine::Log(
            "<= C_WriterProcess::ReadWriterConfiguration(), ConfigurationType = %u, dwRetVal = 0x%08X",
            File.dwType, dwRetVal);
    });
    File = tagConfigurationFile();
    m_iConfigurationTempError = 0;
    if (HDBFilePath.empty() || foundation::FileExists(HDBFilePath.c_str()) == 0) {
        engine::Log("**** FAIL: No configuration file. ****");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }

    Bytes content;
    if (!ReadContent(HDBFilePath, content, m_iConfigurationTempError)) {
        engine::Log("**** FAIL: The decoded configuration cannot be read%s%s. ****",
                    m_iConfigurationTempError != 0 ? ": " : "",
                    m_iConfigurationTempError != 0 ? std::strerror(m_iConfigurationTempError) : "");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }
    ConfigurationLayout layout;
    if (!CheckConfigurationContent(content.data(), content.size(), &layout)) {
        engine::Log("**** FAIL: The configuration record is damaged (size 0x%zX). ****", content.size());
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }
    const tagWriterConfiguration record = tagWriterConfiguration::Load(content.data());
    const std::string storedName = tagWriterConfiguration::Text(record.szFileName);
    const std::string plainName = PlainFileName(storedName);
    if (!storedName.empty() && plainName.empty()) {
        engine::Log("**** FAIL: The program file name of the record is no file name. ****");
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    }

    File.dwType = layout.dwType;
    const C_CLString storedPassword(tagWriterConfiguration::Text(record.szPassword));
    if (bCheckPassword != 0 && !storedPassword.empty() && layout.dwType != 1 && storedPassword != Password) {
        engine::Log("**** FAIL: The password does not match. ****");
        return dwRetVal = engine::kProcessConfigurationPasswordFailed;
    }
    File.content = std::move(content);
    File.layout = layout;
    File.bodyName = C_CLString(tagWriterConfiguration::Text(record.szBodyName));
    File.programFileName = C_CLString(plainName);
    return dwRetVal;
}

bool C_WriterProcess::ExtractConfigurationProgram(const tagConfigurationFile& File, std::string& Path) {
    engine::Log("=> C_WriterProcess::ExtractConfigurationProgram(), BodyName = %s", File.bodyName.c_str());
    Path.clear();
    m_iConfigurationTempError = 0;
    bool extracted = false;
    const ExitLog exitLine([&] {
        engine::Log("<= C_WriterProcess::ExtractConfigurationProgram(), Path = %s, i32RetVal = %d",
                    Path.c_str(), extracted ? 1 : 0);
    });
    // What is extracted is what a read took: a content put together otherwise is judged as a read
    // judges it, so that no offset of it leads outside the bytes.
    ConfigurationLayout layout;
    if (!CheckConfigurationContent(File.content.data(), File.content.size(), &layout)) {
        engine::Log("**** FAIL: The configuration record is damaged (size 0x%zX). ****", File.content.size());
        return false;
    }
    const uint8_t* r = File.content.data();
    const std::string storedName = tagWriterConfiguration::Text(tagWriterConfiguration::Load(r).szFileName);
    if (!storedName.empty() && PlainFileName(storedName).empty()) {
        engine::Log("**** FAIL: The program file name of the record is no file name. ****");
        return false;
    }
    if (!storedName.empty()) {
        Path = platform::WriteTempFile("wmp", r + layout.qwProgramOffset, layout.qwProgramSize,
                                       &m_iConfigurationTempError);
        if (Path.empty()) {
            engine::Log("**** FAIL: The program of the configuration cannot be extracted: %s. ****",
                        std::strerror(m_iConfigurationTempError));
            return false;
        }
    }
    return extracted = true;
}

uint32_t C_WriterProcess::ApplyWriterConfiguration(const tagConfigurationFile& File) {
    // The program is extracted before anything of the agent changes: a file whose program cannot
    // be taken is no set-up to apply without it.
    std::string extracted;
    if (!ExtractConfigurationProgram(File, extracted)) {
        return engine::kProcessConfigurationReadFailed;
    }
    return ApplyWriterConfiguration(File, extracted);
}

uint32_t C_WriterProcess::ApplyWriterConfiguration(const tagConfigurationFile& File,
                                                   const std::string& ExtractedProgram) {
    engine::Log("=> C_WriterProcess::ApplyWriterConfiguration(), BodyName = %s, ExtractedProgram = %s",
                File.bodyName.c_str(), ExtractedProgram.c_str());
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::ApplyWriterConfiguration(), dwRetVal = 0x%08X", dwRetVal); });
    const auto refuse = [&] {
        if (!ExtractedProgram.empty()) {
            ::unlink(ExtractedProgram.c_str());
        }
        return dwRetVal = engine::kProcessConfigurationReadFailed;
    };
    ConfigurationLayout layout;
    if (!CheckConfigurationContent(File.content.data(), File.content.size(), &layout)) {
        engine::Log("**** FAIL: The configuration record is damaged (size 0x%zX). ****", File.content.size());
        return refuse();
    }
    const uint8_t* r = File.content.data();
    const tagWriterConfiguration record = tagWriterConfiguration::Load(r);
    const std::string storedName = tagWriterConfiguration::Text(record.szFileName);
    if (storedName.empty() != ExtractedProgram.empty() ||
        (!storedName.empty() && PlainFileName(storedName).empty())) {
        engine::Log("**** FAIL: The program of the record is not the one extracted. ****");
        return refuse();
    }
    const std::string& extracted = ExtractedProgram;

    m_pAgent->SetConfigurationType(layout.dwType);
    // The program file an earlier load extracted goes only once the new set-up has its own.
    const C_CLString earlier = m_pAgent->GetFilePath();
    const bool earlierExtracted = m_pAgent->GetLoadFromConfigFileStatus() != 0 &&
                                  platform::InPrivateTempDir(earlier) &&
                                  foundation::FileExists(earlier.c_str()) != 0;
    m_pAgent->SetLanguageID(record.dwLanguageID);

    if (!extracted.empty()) {
        m_pAgent->SetFilePath(C_CLString(extracted));
        m_pAgent->SetProgramAction(1);
    } else {
        m_pAgent->SetFilePath(C_CLString());
    }

    // The record does not say whether the program was an HDB file; the program's bytes, kept as
    // the file held them, do. The device information of every download tells the chip.
    m_pAgent->SetIsHDBFile(!extracted.empty() && C_QVHeaderBinFile::IsContainer(extracted.c_str()) ? 1 : 0);

    // The record's flags win over the extraction's Program.
    m_pAgent->SetBinFileCheckSum(record.dwFileCheckSum);
    m_pAgent->SetStartAddress(record.dwStartAddress);
    m_pAgent->SetEndAddress(record.dwEndAddress);
    m_pAgent->SetOnlineModeEnable(record.byOnlineMode);
    m_pAgent->SetEraseAction(record.byErase);
    m_pAgent->SetBlankCheckAction(record.byBlankCheck);
    m_pAgent->SetProgramAction(record.byProgram);
    m_pAgent->SetVerifyAction(record.byVerify);
    m_pAgent->SetSecureAction(record.bySecure);

    if (record.byExtBridge == 1) {
        m_pAgent->SetExtBridgeAction(1);
        m_pAgent->SetExtBridgeCheckBusyAction(record.wExtBridgeCheckBusy == 1 ? 1 : 0);
        m_pAgent->SetExtBridgeTimeout(int64_t{record.dwExtBridgeTimeout});
    }
    if (record.byADTrim == 1) {
        char threshold[32];
        std::snprintf(threshold, sizeof threshold, "%x.%x", record.wThresholdWhole,
                      record.wThresholdFraction);
        m_pAgent->SetADTrim(HexText(record.dwVDDVoltage), record.byRefVoltageIndex,
                            HexText(record.dwTargetVoltage), record.byInternalCLKIndex, record.bySHCLKIndex,
                            record.byADCLKIndex, C_CLString(threshold), HexText(record.dwADValue),
                            record.wVDDIdealValue, 1);
    } else {
        m_pAgent->SetADTrim(C_CLString(), 0, C_CLString(), 0, 0, 0, C_CLString(), C_CLString(), 0, 0);
    }
    m_pAgent->SetVDDTargetBoardChargeTime(record.wChargeTime);
    if (record.byOSCTrim != 0) {
        m_pAgent->SetOSCTrim(record.dwOSCTrimFrequency, PercentText(record.byOSCTrimPositive),
                             PercentText(record.byOSCTrimNegative), 1);
    } else {
        m_pAgent->SetOSCTrim(0, C_CLString(), C_CLString(), 0);
    }
    m_pAgent->SetLowVDDVerifyStatus(record.byLowVDDVerify);

    // Serial data that unpacks to no serial number is no list, in the form a save gives back.
    TextList list;
    if (record.bySerialNumber == 1 && layout.qwSerialSize > 0) {
        BytesToHexList(r + layout.qwSerialOffset, static_cast<uint32_t>(layout.qwSerialSize),
                       record.bySerialLength, list);
    }
    if (list.GetCount() > 0) {
        m_pAgent->SetSerialNumber(record.bySerialLength, record.bySerialType, record.dwSerialStartAddress,
                                  record.bySerialActualSize, record.dwSerialCSVVersion, list, 1, 0);
    } else {
        m_pAgent->SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
        m_pAgent->SetProgramTimeLimit(0, 0);
    }
    if (record.byProgramLimit == 1) {
        // The download's bitmap counts no more than this; a larger stored limit is taken as it.
        // A stored count of 0 is no limit, in the form a save of such a set-up gives back.
        const uint32_t limit = std::min(record.dwProgramLimitCount, kProgramLimitMaxCount);
        m_pAgent->SetProgramTimeLimit(limit, limit != 0 ? 1 : 0);
    } else {
        m_pAgent->SetProgramTimeLimit(0, 0);
    }
    if (record.byOTPLED == 1 && record.byProgramLimit == 1) {
        m_pAgent->SetOTPLEDNumber(record.dwOTPLEDNumber, 1);
    } else {
        m_pAgent->SetOTPLEDNumber(0, 0);
    }

    m_pAgent->SetTopSideMark(C_CLString(tagWriterConfiguration::Text(record.szTopSideMark)));
    m_pAgent->SetDeviceWriterID(C_CLString(tagWriterConfiguration::Text(record.szDeviceWriterID)));
    m_pAgent->SetOldWriterID(C_CLString(tagWriterConfiguration::Text(record.szOldWriterID)));
    m_pAgent->SetNewWriterID(C_CLString(tagWriterConfiguration::Text(record.szNewWriterID)));
    m_pAgent->SetPasswordForMassProduction(C_CLString(tagWriterConfiguration::Text(record.szPassword)));
    m_pAgent->SetFusewrightMPTitleName(C_CLString(tagWriterConfiguration::Text(record.szTitle)));
    m_pAgent->SetFusewrightMPLogoFileName(C_CLString(tagWriterConfiguration::Text(record.szLogoFileName)));
    m_pAgent->SetDisableAllControlsStatus(layout.dwType == 3 ? 1 : 0);
    m_pAgent->SetLoadFromConfigFileStatus(1);
    if (earlierExtracted && earlier != m_pAgent->GetFilePath()) {
        ::unlink(earlier.c_str());
    }
    return dwRetVal;
}

uint32_t C_WriterProcess::LoadWriterConfiguration(const C_CLString& HDBFilePath, C_CLString& BodyName,
                                                  C_CLString& ProgramFileName, uint32_t& ConfigurationType,
                                                  const C_CLString& Password, int32_t bCheckPassword) {
    engine::Log("=> C_WriterProcess::LoadWriterConfiguration(), HDBFilePath = %s, bCheckPassword = %d",
                HDBFilePath.c_str(), bCheckPassword);
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine([&] {
        engine::Log(
            "<= C_WriterProcess::LoadWriterConfiguration(), ConfigurationType = %u, dwRetVal = 0x%08X",
            ConfigurationType, dwRetVal);
    });
    BodyName.Empty();
    tagConfigurationFile file;
    dwRetVal = ReadWriterConfiguration(HDBFilePath, Password, bCheckPassword, file);
    ConfigurationType = file.dwType;
    if (dwRetVal != engine::kProcessOk || (dwRetVal = ApplyWriterConfiguration(file)) != engine::kProcessOk) {
        return dwRetVal;
    }
    BodyName = file.bodyName;
    ProgramFileName = file.programFileName;
    return dwRetVal;
}

std::string C_WriterProcess::ConfigurationTempErrorText(int Error) {
    return platform::TempFolderCannotTake("what the configuration file holds", Error);
}

bool C_WriterProcess::NameExtractedProgram(const C_CLString& ProgramFileName) {
    const std::string extracted = m_pAgent->GetFilePath();
    if (ProgramFileName.empty() || m_pAgent->GetLoadFromConfigFileStatus() == 0 ||
        !platform::InPrivateTempDir(extracted)) {
        return false;
    }
    if (engine::IsTemplateFolderFixedName(std::string(ProgramFileName))) {
        engine::Log("**** The extracted program keeps its name: %s is a name of the folder's own. ****",
                    ProgramFileName.c_str());
        return false;
    }
    engine::zip::Bytes bytes;
    if (!engine::zip::ReadWholeFile(extracted, bytes, engine::kApplicationAreaSize)) {
        engine::Log("**** FAIL: The extracted program %s cannot be read. ****", extracted.c_str());
        return false;
    }
    // A program an earlier load named so (and left behind, as a body change does) is replaced.
    const std::string named = platform::WriteNamedTempFile(
        std::string(ProgramFileName), bytes.data(), bytes.size(), platform::NamedFileReplace::OwnNamedFile);
    if (named.empty()) {
        engine::Log("**** The extracted program keeps its name: %s cannot be made. ****",
                    ProgramFileName.c_str());
        return false;
    }
    ::unlink(extracted.c_str());
    // The program-file setter starts the address range anew; the configuration's range stays.
    const uint32_t start = m_pAgent->GetStartAddress();
    const uint32_t end = m_pAgent->GetEndAddress();
    m_pAgent->SetFilePath(C_CLString(named));
    m_pAgent->SetStartAddress(start);
    m_pAgent->SetEndAddress(end);
    return true;
}
