// Reading a writer's settings back: the download left its whole set-up in the writer's application
// area (the image of the download builder, header first). The device information part gives the
// two device records, the program-limit bitmap the number of programs still allowed, and the
// serial-number part the serial numbers the writer has not used yet, which go to a serial list
// file. Everything read from the writer is outside input: every part is checked against the image
// and every size against the application area before it is used.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/FileHelpers.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"

namespace {

using device::ExitLog;
using Bytes = std::vector<uint8_t>;

// The boot-header parse and both memory reads in ReadApplicationImage are given these three
// values, so a change here alters the patience of the whole read-back.
constexpr uint32_t kTimeOut = 3;
constexpr uint16_t kRetries = 20;
constexpr uint16_t kRetrySleep = 250;
// The device information part holds the device parameter record with the download record directly
// behind it, so SplitApplicationArea can check both against the image as one block and then copy
// them one after the other.
constexpr uint32_t kDevInfoSize = engine::kDeviceParameterSize + engine::kDownloadInfoSize;
static_assert(kDevInfoSize == 864);

// Offsets of the device parameter record the read-back takes.
constexpr uint32_t kOffTopSideMark = 0x1A0;  // 16 characters of 16 bits
// The mark's 16 characters take 32 bytes, so 0x1A0 + 0x20 = 0x1C0: the checksum text starts right
// where the mark ends.
constexpr uint32_t kOffChecksumText = 0x1C0;  // 8 characters of 16 bits

// Programs left in the bitmap: a byte 2^k - 1 counts k, every other byte 0.
uint32_t CountProgramsLeft(const uint8_t* bitmap, uint64_t size) {
    uint32_t left = 0;
    for (uint64_t i = 0; i < size; ++i) {
        const uint32_t b = bitmap[i];
        // A run of low ones plus 1 shares no bit with itself: 0x07 & 0x08 is 0 and counts 3, 0xFF
        // & 0x100 is 0 and counts 8, while 0x05 & 0x06 leaves 0x04 and the byte counts nothing. A
        // limit of 19, which BuildProgramLimitPart writes as FF FF 07, therefore comes back as 8 +
        // 8 + 3.
        if ((b & (b + 1)) == 0) {
            left += static_cast<uint32_t>(__builtin_popcount(b));
        }
    }
    return left;
}

// Whether a read-back's serial numbers are taken over: a list file was written for them and the
// writer still counts some.
bool TakesSerialNumbers(const tagDownloadInfo& info, const C_CLString& serialFile) {
    // The preview and the apply both ask here, so what is shown and what is set follow one
    // condition. The file is looked up again because it may have gone since the read-back wrote
    // it.
    return !serialFile.empty() && foundation::FileExists(serialFile.c_str()) != 0 && info.dwSerialCount > 0;
}

std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    // Text of nothing but white space must end here, because substr throws when it is given npos
    // as its start.
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The fraction is printed as a plain number without padding, so 12 and 5 give "12.5". Two numbers
// of up to ten digits, the point and the terminator need 22 characters, which the buffer holds.
C_CLString DecimalPoint(uint32_t whole, uint32_t fraction) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u", whole, fraction);
    return C_CLString(text);
}

}  // namespace

// Works on the buffer alone, without the writer. Each stage depends on the one before: the device
// information part yields the limit, the limit says how much of the bitmap to count, and the count
// says which serial numbers are unused. Success with an empty SerialListText means there is no
// list to write.
uint32_t C_WriterProcess::SplitApplicationArea(const uint8_t* Image, uint64_t ImageSize, uint64_t AreaSectors,
                                               const tagPartInfoHeader& Parts, uint8_t* DeviceParameter,
                                               uint8_t* DownloadInfo, std::string* SerialListText,
                                               bool* pbProgramLimitUsedUp) {
    // The outputs are cleared before the first check, so an early return leaves zero records and
    // no list instead of what the caller's buffers held before.
    std::memset(DeviceParameter, 0, engine::kDeviceParameterSize);
    std::memset(DownloadInfo, 0, engine::kDownloadInfoSize);
    SerialListText->clear();
    *pbProgramLimitUsedUp = false;
    if (Image == nullptr || ImageSize < engine::kAppHeaderSize) {
        return engine::kProcessReadSettingFailed;
    }
    // No writer's application area is larger than the flash below its user area, whatever the
    // caller passes: the sizes checked against it (serial zeros among them) stay within that.
    AreaSectors = std::min<uint64_t>(AreaSectors, engine::kUserAreaFlashSector);
    const tagAppHeader header = tagAppHeader::Load(Image);
    const uint64_t sectors = header.dwImageSectors;
    const uint32_t partCount = header.wPartCount;
    // The part count is bounded because find uses it to index both the header's parts and the name
    // table. The sector count is bounded because the byte sizes below are derived from it.
    if (sectors == 0 || partCount > engine::kAppPartCount || sectors > AreaSectors) {
        engine::Log("**** FAIL: The application header holds 0x%llX sectors and %u parts. ****",
                    static_cast<unsigned long long>(sectors), partCount);
        return engine::kProcessReadSettingFailed;
    }
    // The buffer may be shorter than the image its header announces. Parts are held to the smaller
    // of the two, so nothing is read behind the buffer.
    const uint64_t imageBytes = std::min(ImageSize, sectors * engine::kSectorSize);
    const uint64_t areaBytes = AreaSectors * engine::kSectorSize;
    // The byte offset of the first part of that name among the header's parts.
    const auto find = [&](const char* name) -> std::optional<uint64_t> {
        // The names come from the agent's table and the start sectors from the writer's header,
        // paired by index alone. The table must therefore list the parts in the order in which the
        // image was built.
        for (uint32_t i = 0; i < partCount; ++i) {
            if (Parts.PartName[i] == name) {
                return uint64_t{header.Parts[i].dwStartSector} * engine::kSectorSize;
            }
        }
        return std::nullopt;
    };
    const auto outside = [&](const char* name, uint64_t at, uint64_t size) {
        // A part may end exactly at the last byte of the image. The start was multiplied out in 64
        // bits, so a large start sector is seen as outside instead of wrapping back into the
        // image.
        if (at + size <= imageBytes) {
            return false;
        }
        engine::Log("**** FAIL: The part %s (0x%llX bytes at 0x%llX) lies outside the image of 0x%llX bytes. ****",
                    name, static_cast<unsigned long long>(size), static_cast<unsigned long long>(at),
                    static_cast<unsigned long long>(imageBytes));
        return true;
    };

    if (const auto at = find("DEV_INFO")) {
        if (outside("DEV_INFO", *at, kDevInfoSize)) {
            return engine::kProcessPartOutsideImage;
        }
        std::memcpy(DeviceParameter, Image + *at, engine::kDeviceParameterSize);
        std::memcpy(DownloadInfo, Image + *at + engine::kDeviceParameterSize, engine::kDownloadInfoSize);
    }
    // The limit is the first 32-bit word of the download record. It is 0 as well when the header
    // has no DEV_INFO part, because the record was cleared above; either way the split ends with
    // success and no serial list.
    const uint32_t limit = base::LoadLe32(DownloadInfo);
    if (limit == 0) {
        return engine::kProcessOk;
    }
    // Stays 0 when the header has no PROGRAM_LIMIT part, and the limit is then reported as used
    // up.
    uint32_t left = 0;
    // One bit per program, rounded up to whole bytes: a limit of 19 needs (19 + 7) / 8 = 3.
    // Widening first keeps a limit near 0xFFFFFFFF from wrapping to a tiny size.
    const uint64_t bitmapBytes = (uint64_t{limit} + 7) / 8;
    if (const auto at = find("PROGRAM_LIMIT")) {
        if (outside("PROGRAM_LIMIT", *at, bitmapBytes)) {
            return engine::kProcessPartOutsideImage;
        }
        // Just the bytes the limit needs are counted. BuildProgramLimitPart fills the second half
        // of the part with 0xFF, so counting the whole part would add programs that were never
        // allowed.
        left = CountProgramsLeft(Image + *at, bitmapBytes);
    }
    // From here on the caller's record carries the programs left in place of the limit that was
    // downloaded, and ApplyDeviceSetting hands that remainder to the agent.
    base::StoreLe32(DownloadInfo, left);
    if (left == 0) {
        // The agent keeps "size 0 = limit off"; the flag tells a used-up limit from none.
        engine::Log("**** The program limit of %u is used up: no program is left. ****", limit);
        *pbProgramLimitUsedUp = true;
        return engine::kProcessOk;
    }

    const tagDownloadInfo info = tagDownloadInfo::Load(DownloadInfo);
    const uint64_t count = info.dwSerialCount;
    const uint32_t length = info.bySerialLength;
    if (count == 0) {
        return engine::kProcessOk;
    }
    const uint64_t serialBytes = count * length;
    // Checked even when no SERIAL_NUMBER part exists, because the count and length then decide how
    // large a zero buffer is allocated below.
    if (serialBytes > areaBytes) {
        engine::Log("**** FAIL: 0x%llX serial numbers of %u bytes do not fit the application area. ****",
                    static_cast<unsigned long long>(count), length);
        return engine::kProcessPartOutsideImage;
    }
    // Declared outside the branch because serials may point into it until the list has been made.
    Bytes zeros;
    const uint8_t* serials = nullptr;
    if (const auto at = find("SERIAL_NUMBER")) {
        if (outside("SERIAL_NUMBER", *at, serialBytes)) {
            return engine::kProcessPartOutsideImage;
        }
        serials = Image + *at;
    } else {
        // A header without the part still yields a list of the announced count and length, with
        // each serial number zero.
        zeros.assign(serialBytes, 0);
        serials = zeros.data();
    }
    // The writer uses them in order: the first count - left are gone.
    const uint64_t first = count > left ? count - left : 0;
    TextList unused;
    // With 10 serial numbers of 4 bytes and 4 programs left, first is 6: the list starts at byte
    // 24 and takes 16 bytes. With more programs left than serial numbers, first is 0 and the whole
    // part is listed.
    BytesToHexList(serials + first * length, static_cast<uint32_t>((count - first) * length), length, unused);
    char head[96];
    // Five lines precede the serial numbers, in the order in which LoadSerialNumberFile returns
    // them: length, start address, type, actual size and CSV version. The address and the version
    // are hexadecimal without a prefix, so 4 bytes at 0x4700 begin with "4" and "4700".
    std::snprintf(head, sizeof head, "%u\n%x\n%u\n%u\n%x\n", length, info.dwSerialStartAddress, info.bySerialType,
                  info.bySerialActualSize, info.wCSVVersion);
    std::string text = head;
    for (int i = 0; i < unused.GetCount(); ++i) {
        text += unused.GetAt(i);
        text += '\n';
    }
    *SerialListText = std::move(text);
    return engine::kProcessOk;
}

// The progress record lives on this call's stack. A callback may read it while it runs but must
// not keep the pointer.
uint32_t C_WriterProcess::ReadDeviceSetting(uint8_t* DeviceParameter, uint8_t* DownloadInfo,
                                            C_CLString* SerialNumberFilePath, ReadSettingCallback Callback) {
    tagReadSettingProgress progress;
    return ReadDeviceSetting(DeviceParameter, DownloadInfo, SerialNumberFilePath, Callback, &progress);
}

// Reads twice from the same start: first the header alone, to learn the size, then the whole
// image. Failures share one return code; Failed tells the step and WriterCode the writer's own
// code, and either may be null. WriterCode is written on failure alone, so a caller should set it
// beforehand.
uint32_t C_WriterProcess::ReadApplicationImage(const char* Serial, const uint8_t* BootHeader,
                                               uint32_t BootHeaderSize, std::vector<uint8_t>& Image,
                                               uint64_t& AreaSectors,
                                               const std::function<void(uint32_t)>& Step,
                                               ImageReadStep* Failed, int32_t* WriterCode) {
    Image.clear();
    const auto fail = [&](ImageReadStep step, int32_t code) {
        if (Failed != nullptr) {
            *Failed = step;
        }
        if (WriterCode != nullptr) {
            *WriterCode = code;
        }
        return engine::kProcessReadSettingFailed;
    };
    const auto step = [&](uint32_t percent) {
        // Calling an empty std::function throws, so a caller that wants no progress can pass one
        // without harm.
        if (Step) {
            Step(percent);
        }
    };
    if (Failed != nullptr) {
        *Failed = ImageReadStep::kNone;
    }
    const uint64_t offset = m_pAgent->GetUserAreaSectorOffset();
    // The subtraction is unsigned, so an offset at or beyond the limit is turned into an area of 0
    // sectors instead of a huge one. The size check below then refuses whatever the header
    // announces.
    AreaSectors = offset < engine::kUserAreaFlashSector ? engine::kUserAreaFlashSector - offset : 0;
    // Nothing is read from the writer until it has accepted the boot header; a refusal ends the
    // call here.
    if (const int32_t r = m_pWriterAgent->FusewrightBootHeaderParsing(
            Serial, 0, 0, BootHeader, BootHeaderSize, kTimeOut, kRetries, kRetrySleep);
        r != 0) {
        return fail(ImageReadStep::kBootHeaderParse, r);
    }
    step(20);
    Bytes header(engine::kAppHeaderSize, 0xFF);
    if (const int32_t r = m_pWriterAgent->FusewrightReadMemory(
            Serial, 0x83, 0, header.data(), engine::kAppHeaderSize, kTimeOut, kRetries, kRetrySleep);
        r != 0) {
        return fail(ImageReadStep::kHeaderRead, r);
    }
    step(40);
    // The header is the writer's word: the image it announces must fit the area before a buffer
    // of its size is made.
    const tagAppHeader record = tagAppHeader::Load(header.data());
    const uint64_t sectors = record.dwImageSectors;
    if (sectors == 0 || record.wPartCount > engine::kAppPartCount || sectors > AreaSectors) {
        engine::Log("**** The application header announces 0x%llX sectors and %u parts. ****",
                    static_cast<unsigned long long>(sectors), unsigned{record.wPartCount});
        // The code is 0 because the writer's read succeeded and what it delivered is refused.
        return fail(ImageReadStep::kHeaderEmpty, 0);
    }
    Bytes image(sectors * engine::kSectorSize, 0xFF);
    if (const int32_t r = m_pWriterAgent->FusewrightReadMemory(Serial, 0x83, 0, image.data(),
                                                               static_cast<uint32_t>(image.size()), kTimeOut,
                                                               kRetries, kRetrySleep);
        r != 0) {
        return fail(ImageReadStep::kImageRead, r);
    }
    // Handed over after the last step that can fail, so on failure the caller's Image stays as
    // empty as it was made at the start.
    Image = std::move(image);
    return engine::kProcessOk;
}

// A failed write is logged and returned as an empty path, which the caller takes as "no list". The
// file is not removed here; whoever receives the path has to deal with it.
C_CLString C_WriterProcess::WriteSerialListFile(const std::string& Text) {
    const std::string path = platform::WriteTempFile("wmp", Text.data(), Text.size());
    if (path.empty()) {
        engine::Log("**** The serial list file cannot be written; it is left out. ****");
    }
    return C_CLString(path);
}

// Runs in a fixed order: load the boot-header file, find the one connected writer, read the image,
// split it, write the serial list. The reported percentage climbs through 10, 20, 40, 70 and 100,
// of which 20 and 40 come from ReadApplicationImage.
uint32_t C_WriterProcess::ReadDeviceSetting(uint8_t* DeviceParameter, uint8_t* DownloadInfo,
                                            C_CLString* SerialNumberFilePath, ReadSettingCallback Callback,
                                            tagReadSettingProgress* Progress) {
    engine::Log("=> C_WriterProcess::ReadDeviceSetting()");
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::ReadDeviceSetting(), dwRetVal = 0x%08X", dwRetVal); });
    m_pfnReadSettingCallback = Callback;
    m_bProgramLimitUsedUp = false;
    std::memset(DeviceParameter, 0, engine::kDeviceParameterSize);
    std::memset(DownloadInfo, 0, engine::kDownloadInfoSize);
    const auto report = [&](uint32_t percent, int32_t kind, const char* text) {
        // A percentage of 0 means "leave it": a failure keeps the last value reached. With a null
        // Progress the callback still runs and receives that null.
        if (Progress != nullptr && percent != 0) {
            Progress->dwPercent = percent;
        }
        if (m_pfnReadSettingCallback != nullptr) {
            m_pfnReadSettingCallback(Progress, kind, text);
        }
    };
    const auto fail = [&](uint32_t code, const char* why) {
        engine::Log("**** FAIL: %s ****", why);
        report(0, kReadProgressFailed, "Read Device Settting Failed.");
        // Assigned as well as returned, because the exit log reads dwRetVal when the function's
        // scope closes.
        return dwRetVal = code;
    };

    uint32_t bootSize = 0;
    const auto boot =
        LoadPartFile(m_pCommon->GetModuleFolder() + m_pAgent->GetBootHeaderFilePath(), &bootSize);
    // An empty path is tested separately, since with the module folder in front of it the joined
    // name is not empty.
    if (boot == nullptr || bootSize == 0 || m_pAgent->GetBootHeaderFilePath().empty()) {
        return fail(engine::kProcessIspProgramFailed, "The boot-header file cannot be loaded.");
    }
    report(10, kReadProgressStep, "Reading ...");
    C_CLString serial;
    if (m_pWriterAgent == nullptr || !SoleWriter(serial)) {
        return fail(engine::kProcessReadSettingFailed, "Not exactly one writer is connected.");
    }
    Bytes image;
    uint64_t areaSectors = 0;
    ImageReadStep failed = ImageReadStep::kNone;
    if (ReadApplicationImage(
            serial.c_str(), boot.get(), bootSize, image, areaSectors,
            [&](uint32_t percent) { report(percent, kReadProgressStep, "Reading ..."); }, &failed,
            nullptr) != engine::kProcessOk) {
        // Indexed by the value of ImageReadStep, so the texts must keep the order of that
        // enumeration and a new step needs its own entry.
        static const char* const why[] = {
            "", "The writer did not parse the boot header.", "The application header cannot be read.",
            "The application header announces no usable image.", "The image cannot be read."};
        return fail(engine::kProcessReadSettingFailed, why[static_cast<int>(failed)]);
    }
    report(70, kReadProgressStep, "Reading ...");
    const tagPartInfoHeader* parts = m_pAgent->GetPartInfoHeader();
    const tagPartInfoHeader noParts;
    std::string listText;
    bool usedUp = false;
    if (const uint32_t r =
            SplitApplicationArea(image.data(), image.size(), areaSectors, parts != nullptr ? *parts : noParts,
                                 DeviceParameter, DownloadInfo, &listText, &usedUp);
        r != engine::kProcessOk) {
        return fail(r, "The application area does not hold a whole set-up.");
    }
    m_bProgramLimitUsedUp = usedUp;
    if (!listText.empty()) {
        // Without its file the read-back still succeeds, with no list.
        const C_CLString path = WriteSerialListFile(listText);
        // Without a list the caller's path is left as it was, not cleared, so the caller should
        // pass one that is empty.
        if (!path.empty() && SerialNumberFilePath != nullptr) {
            *SerialNumberFilePath = path;
        }
    }
    report(100, kReadProgressDone, "Read Completed.");
    return dwRetVal;
}

// Looks without touching the agent: the records and the list file are decoded into Preview, and
// the type, the CSV version and the list itself are dropped. If the list file does not load, its
// error is returned while the mark is already filled in.
uint32_t C_WriterProcess::PreviewDeviceSetting(const uint8_t* DeviceParameter, const uint8_t* DownloadInfo,
                                               const C_CLString& SerialNumberFilePath,
                                               tagDeviceSettingPreview& Preview) {
    engine::Log("=> C_WriterProcess::PreviewDeviceSetting(), SerialNumberFilePath = %s",
                SerialNumberFilePath.c_str());
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::PreviewDeviceSetting(), dwRetVal = 0x%08X", dwRetVal); });
    Preview = tagDeviceSettingPreview();
    Preview.topSideMark = C_CLString(
        Trimmed(engine::LowByteText(DeviceParameter + kOffTopSideMark, engine::kTopSideMarkLength)));
    if (TakesSerialNumbers(tagDownloadInfo::Load(DownloadInfo), SerialNumberFilePath)) {
        int32_t type = 0;
        uint32_t csvVersion = 0;
        TextList list, failed;
        dwRetVal = LoadSerialNumberFile(SerialNumberFilePath, &Preview.length, &Preview.startAddress, &type,
                                        &Preview.actualSize, &csvVersion, &list, &failed);
        Preview.bSerialNumbers = dwRetVal == engine::kProcessOk;
    }
    return dwRetVal;
}

// Takes the records over into the agent. The five actions, the checksum, the program limit and the
// low-VDD option are overwritten each time; trims, Ext. Bridge, LED number and serial numbers are
// set just when the record carries them, and otherwise the agent keeps what it had.
uint32_t C_WriterProcess::ApplyDeviceSetting(const uint8_t* DeviceParameter, const uint8_t* DownloadInfo,
                                             C_CLString* TopSideMark,
                                             const C_CLString& SerialNumberFilePath) {
    engine::Log("=> C_WriterProcess::ApplyDeviceSetting(), SerialNumberFilePath = %s", SerialNumberFilePath.c_str());
    uint32_t dwRetVal = engine::kProcessOk;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::ApplyDeviceSetting(), dwRetVal = 0x%08X", dwRetVal); });
    const uint8_t* p = DeviceParameter;
    const tagDownloadInfo info = tagDownloadInfo::Load(DownloadInfo);

    if (TopSideMark != nullptr) {
        *TopSideMark = C_CLString(Trimmed(engine::LowByteText(p + kOffTopSideMark, engine::kTopSideMarkLength)));
    }
    // One bit per action, set or cleared alike: 0x0B turns blank check, program and erase on and
    // turns verify and secure off. Bit 0x10 is not looked at here.
    const uint16_t bits = tagDeviceParameterSetting::Load(DeviceParameter).wActionBits;
    m_pAgent->SetBlankCheckAction(bits & 0x01 ? 1 : 0);
    m_pAgent->SetProgramAction(bits & 0x02 ? 1 : 0);
    m_pAgent->SetVerifyAction(bits & 0x04 ? 1 : 0);
    m_pAgent->SetEraseAction(bits & 0x08 ? 1 : 0);
    m_pAgent->SetSecureAction(bits & 0x20 ? 1 : 0);
    m_pAgent->SetBinFileCheckSum(m_pCommon->String2Hex(C_CLString(engine::LowByteText(p + kOffChecksumText, 8))));

    if (info.wADTrimValue != 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%x", info.wADTrimValue);
        const auto& idx = info.byADTrimIndexes;  // reference, SH clock, AD clock, internal clock
        // The agent takes the internal clock ahead of the SH and AD clocks, hence the order 0, 3,
        // 1, 2. The threshold has its whole part in the high byte and its fraction in the low one,
        // so 0x0205 becomes "2.5".
        m_pAgent->SetADTrim(C_CLString(), idx[0], C_CLString(), idx[3], idx[1], idx[2],
                            DecimalPoint(info.wADTrimThreshold >> 8, info.wADTrimThreshold & 0xFF), C_CLString(value),
                            info.wADTrimIdealVDD, 1);
    }
    // Both limits are stored in tenths of a percent: 15 becomes "1.5". One of them may be 0, but
    // not both.
    if (info.dwOSCTrimFrequency > 0 && (info.byOSCTrimPositive > 0 || info.byOSCTrimNegative > 0)) {
        m_pAgent->SetOSCTrim(info.dwOSCTrimFrequency,
                             DecimalPoint(info.byOSCTrimPositive / 10u, info.byOSCTrimPositive % 10u),
                             DecimalPoint(info.byOSCTrimNegative / 10u, info.byOSCTrimNegative % 10u), 1);
    }
    if ((info.byActionBits & 0x02) != 0) {
        m_pAgent->SetExtBridgeAction(1);
        m_pAgent->SetExtBridgeCheckBusyAction(info.wExtBridgeCheckBusy & 1);
        m_pAgent->SetExtBridgeTimeout(int64_t{info.dwExtBridgeTimeout});
    }
    m_pAgent->SetProgramTimeLimit(info.dwProgramLimitCount, 1);
    m_pAgent->SetLowVDDVerifyStatus(info.byVerifyOptions & 0x02);
    if (info.wOTPLEDOn == 1) {
        m_pAgent->SetOTPLEDNumber(info.dwOTPLEDNumber, 1);
    }

    if (TakesSerialNumbers(info, SerialNumberFilePath)) {
        int32_t length = 0, type = 0, actualSize = 0;
        uint32_t startAddress = 0, csvVersion = 0;
        TextList list, failed;
        dwRetVal = LoadSerialNumberFile(SerialNumberFilePath, &length, &startAddress, &type, &actualSize,
                                        &csvVersion, &list, &failed);
        // The file is read into locals first, so a list that does not load leaves the agent's
        // serial numbers alone. The settings made above stay applied although an error is
        // returned.
        if (dwRetVal == engine::kProcessOk) {
            m_pAgent->SetSerialNumber(length, type, startAddress, actualSize, csvVersion, list, 1, 1);
        }
    }
    return dwRetVal;
}
