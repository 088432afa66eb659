// The writer-process object: the operations of one download set-up that work on the agent object
// with the common object's services. Here: the identification of the connected writer, its user
// and package areas and the writer ID, the serial-number list reader and the small services
// the larger writer operations share (part files, the part-file checksum, serial bytes as texts,
// the extension-export record and its file, the address ranges of the body's action lists).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/process/WriterIDBlock.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

class CFusewrightCommon;
class C_USBWriterAgent;
class I_ProgressCallback;
class C_WriterDaughterBoardInfo;
class I_QVUsbDeviceInfo;
struct tagPartInfoHeader;

// One check-ID action of a body: the address it reads and the body ID it expects.
struct tagCheckIDInfo {
    uint32_t dwAddress = 0;
    uint32_t dwBodyID = 0;
};

// An address range, both ends included.
struct tagProgramAddressInfo {
    uint32_t dwStartAddress = 0;
    uint32_t dwEndAddress = 0;
};

// The 2,048-byte extension-export record: the tag "QVMP", the version 3, three flags at 13-15 and
// zeros elsewhere.
using tagExtensionExportInfo = C_FusewrightAgent::ExtensionExportInfo;
inline constexpr uint32_t kExtensionExportInfoFlagOffset = 13;
inline constexpr uint32_t kExtensionExportInfoFlagCount = 3;
static_assert(sizeof(tagExtensionExportInfo) == 2048);

// The tag, the version 3 and zeros elsewhere.
void InitPackageHeader(tagExtensionExportInfo& Record);

class C_WriterProcess {
public:
    // The serial-number length in bytes that the download fields can carry (an 8-bit field).
    static constexpr int32_t kMaxSerialNumberLength = 128;
    // The serial data of a download holds at most this many hexadecimal digits.
    static constexpr uint64_t kSerialNumberDigitBudget = 1572864;

    // Bound to the window's writer agent, the agent object of the set-up and the common object;
    // none of them is owned. Makes the program's debug log when the process has none yet.
    C_WriterProcess(C_USBWriterAgent* pWriterAgent, C_FusewrightAgent* pAgent, CFusewrightCommon* pCommon);
    C_WriterProcess(const C_WriterProcess&) = delete;
    C_WriterProcess& operator=(const C_WriterProcess&) = delete;

    // ---- The connected writer ----

    // What IdentifyWriter finds.
    static constexpr int32_t kWriterReady = 1;          // one writer, normal mode, firmware as expected
    static constexpr int32_t kWriterInIspMode = 2;      // it does not answer the identification probe
    static constexpr int32_t kWriterPowerKey = 3;       // bit 1 of its status word is set
    static constexpr int32_t kWriterNotOne = 4;         // not exactly one writer, or no status word
    static constexpr int32_t kWriterNeedsFirmware = 5;  // wrong tag or firmware version
    // The writer's memory areas in sectors of memory type 0x83, before the user-area sector offset
    // is taken off, and the most either area operation moves (one 64 KB flash block).
    static constexpr uint32_t kUserAreaSector = 0xFF00;
    static constexpr uint32_t kPackageAreaSector = 0xFF80;
    static constexpr uint32_t kUserAreaBlockAddress = 0x1FE0000;
    static constexpr uint32_t kAreaSize = 65536;
    static constexpr uint32_t kWriterIDSize = tagWriterIDBlock::kIDSize;
    static constexpr uint32_t kWriterIDBlockSize = tagWriterIDBlock::kSize;

    // Identifies the one connected writer: Count becomes the number of writers, DeviceInfo the
    // first writer's information object (when there is one), ModelValue the value of its model
    // code (0 unless the state is kWriterReady with a known code). The writer serial is that of the
    // identified writer, empty without one. No command is sent unless exactly one writer is there.
    int32_t IdentifyWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo, uint32_t& ModelValue);
    int32_t IdentifyWriter(int32_t& Count);
    int32_t IdentifyWriter(int32_t& Count, uint32_t& ModelValue);
    int32_t IdentifyWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo);
    // The serial number of the writer the last identification found; empty when none.
    C_CLString GetWriterSerial() const;
    C_CLString GetWriterSerialNumber() const { return GetWriterSerial(); }

    // Size bytes of the user or package area of the writer with that serial, the area being 64 KB
    // that start at the area's sector minus SectorOffset. 0xAFFFFFFF for a null buffer, a size
    // outside 1 to kAreaSize or an offset past the area's sector, without a command, and for a
    // failing transfer, which leaves 0xFF bytes in the buffer.
    uint32_t ReadUserArea(const C_CLString& Serial, uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size);
    uint32_t ReadPackageArea(const C_CLString& Serial, uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size);
    // Erases the user area's flash block and writes the data, padded with 0xFF to 64 KB, with
    // verification. Refused as the reads are; 0xAFFFFFFF when the erase or the write fails.
    uint32_t WriteUserArea(const C_CLString& Serial, uint32_t SectorOffset, const uint8_t* Data,
                           uint32_t Size);
    // The same on the one connected writer: 0xA0000010 without a command unless exactly one
    // writer is connected.
    uint32_t ReadUserAreaOfWriter(uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size);
    uint32_t WriteUserAreaOfWriter(uint32_t SectorOffset, const uint8_t* Data, uint32_t Size);
    uint32_t ReadPackageAreaOfWriter(uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size);
    // Whether the one writer holds its calibration record: its package area (at the agent's
    // sector offset) starts with "QVMP", in any case, and two words that are set. A writer whose
    // area cannot be read counts as not calibrated.
    bool IsWriterCalibrated();
    // An erased image of the size (every byte 0xFF), made in the private folder, becomes the
    // agent's temporary program file for a run, with its byte sum as the checksum. Its path, or
    // empty (and the agent unchanged) when it cannot be written or the size is larger than the
    // writer's application area (then nothing is allocated).
    static std::string UseBlankImage(C_FusewrightAgent& Agent, uint32_t Size);

    // Stores the first 32 bytes of the ID (NUL-padded) at the start of the one writer's user area
    // (at the agent's sector offset), the rest of the area 0xFF. 0xA0000301 for an ID that is empty
    // or whose 32 bytes are all 0x00 or all 0xFF; otherwise the write's result.
    uint32_t SetWriterID(const C_CLString& ID);
    // The one writer's ID: at most 32 characters up to the first NUL; empty when none is stored
    // (32 bytes all 0x00 or all 0xFF) or the area cannot be read. 0.
    uint32_t GetWriterID(C_CLString& ID);
    // The checks of what a writer answers, without the writer. The identification block (Size
    // bytes; a shorter one counts as a wrong tag): kWriterReady with ModelValue from the model
    // table (0 for an unknown code), or kWriterNeedsFirmware with ModelValue 0.
    static int32_t ClassifyIdentification(const uint8_t* Block, size_t Size, uint16_t ExpectedFirmware,
                                          uint32_t& ModelValue);
    // The 32 ID bytes of the writer-ID block an ID is stored as: its first 32 bytes, NUL-padded;
    // false for an ID that is empty or all 0x00 or all 0xFF there.
    static bool MakeWriterID(const C_CLString& ID, uint8_t (&Bytes)[kWriterIDSize]);
    // The ID the first 32 bytes of a user area hold: up to the first NUL; empty when they are all
    // 0x00 or all 0xFF.
    static C_CLString WriterIDOf(const uint8_t (&Bytes)[kWriterIDSize]);

    // TRUE when the file's security byte (the body's security address) shows the security bit
    // programmed: the whole byte 0x00 for bit number 8, else that bit 0. FALSE for a body without
    // the secure action, a bit number above 8 or a file that does not reach the byte.
    int32_t IsBinFileSecured(const C_CLString& FilePath, const C_WriterDaughterBoardInfo* body);

    // The longest line a serial-number list holds: a serial number of the longest length.
    static constexpr size_t kMaxSerialLineLength = 2 * static_cast<size_t>(kMaxSerialNumberLength);
    // The most rejected serial lines a list read hands out; the rest are only counted.
    static constexpr int kMaxFailedLinesKept = 100;
    // Reads and checks a serial-number list file. Both lists are emptied first; the header values
    // are written as their lines are read (a missing or non-hexadecimal address or version line
    // leaves the caller's value). 0, or 0xA000000A when the file cannot be read, a line is longer
    // than kMaxSerialLineLength, the length is not a power of two up to kMaxSerialNumberLength,
    // the actual size exceeds the length, or the accepted serial numbers exceed the budget (the
    // read stops there); the list of accepted ones is then empty. Rejected serial lines go to
    // FailedList either way, the first kMaxFailedLinesKept of them; FailedLinesLeftOut, when
    // given, receives how many more there were. Calls on one object must not overlap.
    uint32_t LoadSerialNumberFile(const C_CLString& FilePath, int32_t* Length, uint32_t* StartAddress,
                                  int32_t* SerialType, int32_t* ActualSize, uint32_t* CSVVersion,
                                  TextList* SerialList, TextList* FailedList,
                                  uint64_t* FailedLinesLeftOut = nullptr);

    // The content of a part file, or the program data it carries when it is an HDB file, in a
    // buffer of exactly that size. Null with *Size 0 when the file is missing or cannot be read.
    std::unique_ptr<uint8_t[]> LoadPartFile(const C_CLString& FilePath, uint32_t* Size);
    // The byte sum of the part file's first CodeSize bytes (the selected body's), with the body's
    // security bit set first when the body asks for it; bytes beyond the file count nothing and
    // a security byte beyond it is left alone. With bReverseBits the bytes are summed with their
    // bit order reversed (the security bit set in the reversed bytes), as a body that stores
    // images bit-reversed takes them. *Sum is 0 when the file cannot be loaded. 0.
    uint32_t GetPartFileChecksum(const C_CLString& FilePath, uint32_t* Sum, int32_t bReverseBits = 0);
    // One text per whole serial number of Length bytes, stored least significant byte first,
    // most significant digit first in the text. List is emptied first. 0.
    uint32_t BytesToHexList(const uint8_t* Data, uint32_t Size, uint32_t Length, TextList& List);
    // The other direction: each text of exactly 2 × Length digits as Length bytes, least
    // significant first, one serial number after another; a digit pair that is not hexadecimal
    // gives 0. Null with *Size 0 when the list is empty, Length is 0, a text has another length
    // or the whole does not fit in 32 bits.
    std::unique_ptr<uint8_t[]> HexListToBytes(const TextList& List, uint32_t Length, uint32_t* Size);

    // Writes a fresh record with its three flags set as a file of 2,048 bytes, replacing any file
    // of that name. 0 (a file that cannot be written is not reported).
    uint32_t WritePackageHeaderFile(const C_CLString& FilePath);
    // Hands the first 2,048 bytes of the file to the agent. 0, or 0xA0000120 when the file is
    // missing, cannot be read or is shorter.
    uint32_t LoadPackageHeaderFile(const C_CLString& FilePath);

    // Lookups in the body's action lists; the lists are appended to. Each gives 1.
    //
    // The check-ID actions' address and body ID; *ExtraValue becomes the last one's third number.
    int32_t GetCheckIDInfo(C_WriterDaughterBoardInfo* body, C_CLElementArray<tagCheckIDInfo>& List,
                           uint32_t* ExtraValue);
    // The ranges of the quick blank checks, and of the OTP programs (those whose fourth number is
    // 1, or all of them, from the second-generation list when asked), clipped to Start..End. The
    // walk stops at the first range entirely outside the window (signed comparison).
    int32_t GetQuickBlankCheckInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                   C_CLElementArray<tagProgramAddressInfo>& List);
    int32_t GetProgramOTPInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                              C_CLElementArray<tagProgramAddressInfo>& List);
    int32_t GetProgramOTPInfoInRange(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                     C_CLElementArray<tagProgramAddressInfo>& List,
                                     int32_t bSecondGeneration);
    // The ranges of the quick secure checks, unclipped.
    int32_t GetQuickSecureCheckInfo(C_WriterDaughterBoardInfo* body,
                                    C_CLElementArray<tagProgramAddressInfo>& List);

    // ---- Program-limit and serial-number parts of the download image ----

    // The program-limit part: a bitmap whose first N bits (from bit 0 of byte 0 up) are 1 for the
    // set-up's program limit N, clamped to the kProgramLimitMaxCount bits of the first half; the
    // second half is 0xFF. Null with *Size 0 while the program-limit action is off.
    static constexpr uint32_t kProgramLimitPartSize = 262144;
    static constexpr uint32_t kProgramLimitMaxCount = 1048576;
    std::unique_ptr<uint8_t[]> BuildProgramLimitPart(uint32_t* Size);
    // The set-up's serial numbers packed as HexListToBytes packs them, with the set-up's
    // serial-number length. Null with *Size 0 while the serial-number action is off, when the
    // list is empty, when it holds more serial numbers than kSerialNumberDigitBudget allows, or
    // when a serial number does not have exactly twice the length in digits.
    std::unique_ptr<uint8_t[]> BuildSerialNumberPart(uint32_t* Size);

    // ---- Device information, download image and the download into a writer ----

    // Builds the device parameter record of the selected body and set-up (256 words), stores it
    // in the agent and copies its first dwSize bytes to pwOutput (when given). The writer's status
    // block (read through pWriterAgent when given) supplies its last 24 words, zero when it cannot
    // be read. The top-side mark is the agent's when bUseTopSideMark is set and it has one, else
    // the body's device name. 0, or kProcessDeviceParameterMissing (nothing stored) without a body
    // or with a body clock of 0.
    uint32_t GenerateDeviceInformation(C_USBWriterAgent* pWriterAgent, uint16_t* pwOutput, int32_t bUseTopSideMark,
                                       uint32_t dwSize, uint16_t wModeWord);
    // Builds the download image of the requested parts (names compared exactly) at the places the
    // agent's part information gives, hands every built part and the application header to the
    // agent (parts of an earlier build are dropped first) and counts them. dwExtraWords is the
    // size of the DEV_INFO part's extra area in words. 0 or the first failing part's result; an
    // image whose last erase block would reach the writer's user area is refused with
    // kProcessImageFailed.
    uint32_t GenerateDownloadData(const TextList& PartNames, uint32_t dwExtraWords, int32_t bIsOnlineMode,
                                  uint32_t* pdwGeneratedPartCount, const C_CLString& VersionText);
    // Downloads the set-up into the writer of the serial: the writer parses the agent's boot header,
    // the device information and the image are built, and every part of the list (in list order,
    // into each slot of its name) is erased in 64 KB blocks and written in 64 KB pieces with
    // verification, the application header last. TARGET_BIN is erased but not written in an
    // upload run or with neither Program nor Verify; its slot then goes to *pi32TargetBinSlot (-1
    // otherwise). Stops at the first failure, so a writer keeps its previous header unless the
    // header's own erase or write failed. 0, kProcessIniLoadFailed (empty list),
    // kProcessBootHeaderFailed, kProcessStandaloneFailed (no device information), the image
    // builder's result, kProcessImageFailed (no header), or the failing writer call's result.
    // bUseTopSideMark puts the set-up's top-side mark rather than the body name into the device
    // information (the mass-production program's download).
    uint32_t DownloadToWriter(const TextList& PartNames, const char* ptszSerialNo, int32_t bIsOnlineMode,
                              const C_CLString& VersionText, I_ProgressCallback* pProgress,
                              int32_t* pi32TargetBinSlot, int32_t bUseTopSideMark = 0);

    // ---- Configuration files and reading a writer's settings back ----

    // A configuration file's decoded content: the 3,072-byte settings record, the serial data and
    // the program-file bytes, one after the other.
    static constexpr uint32_t kConfigurationRecordSize = 3072;
    // Where the serial data and the program bytes of a decoded content lie, as its record says.
    struct ConfigurationLayout {
        uint32_t dwType = 0;
        uint64_t qwSerialOffset = 0;
        uint64_t qwSerialSize = 0;
        uint64_t qwProgramOffset = 0;
        uint64_t qwProgramSize = 0;
    };
    // Checks a decoded content: tag, version, checksum, a type other than 0, serial data within
    // the serial-number budget, a program no larger than the application area, and both regions
    // inside the content (in 64 bits). False (Layout untouched) when it is refused.
    static bool CheckConfigurationContent(const uint8_t* Content, size_t Size, ConfigurationLayout* Layout);
    // Saves the set-up as a configuration file of the type (1 to 3), replacing the file at the
    // path; a refused or failed save leaves no file there. 0, or kProcessConfigurationWriteFailed
    // (no body name, a text longer than its field, a program file that cannot be read in full, a
    // serial list that cannot be packed, another type, or a write that failed).
    uint32_t SaveWriterConfiguration(const C_CLString& HDBFilePath, int32_t ConfigurationType);
    // What a configuration file holds, read and checked once.
    struct tagConfigurationFile {
        std::vector<uint8_t> content;  // the decoded content: record, serial data, program bytes
        ConfigurationLayout layout;    // where they lie (CheckConfigurationContent's result)
        C_CLString bodyName;           // the record's body name
        C_CLString programFileName;    // the plain file name of the program it carries (empty without one)
        uint32_t dwType = 0;           // the configuration type
    };
    // Reads a configuration file and checks its record and password; nothing of the agent changes.
    // Results as LoadWriterConfiguration's (File.dwType is set also when the password is refused;
    // the rest of File stays empty on any refusal).
    uint32_t ReadWriterConfiguration(const C_CLString& HDBFilePath, const C_CLString& Password,
                                     int32_t bCheckPassword, tagConfigurationFile& File);
    // Applies a file read so over the agent's set-up (the program extracted first; an earlier
    // load's extracted program removed only once the new one is in place). 0 or
    // kProcessConfigurationReadFailed (nothing applied).
    uint32_t ApplyWriterConfiguration(const tagConfigurationFile& File);
    // The program a file read so carries, written into the private folder as the apply writes it
    // (Path empty for a file without one), so that a caller can have every copy it will apply in
    // place before anything changes. False when the content is refused or the folder cannot take
    // the program (GetConfigurationTempError tells why).
    bool ExtractConfigurationProgram(const tagConfigurationFile& File, std::string& Path);
    // ApplyWriterConfiguration with the program extracted so, which becomes the agent's program
    // file (removed when the apply is refused).
    uint32_t ApplyWriterConfiguration(const tagConfigurationFile& File, const std::string& ExtractedProgram);
    // Loads a configuration file into the agent: ReadWriterConfiguration, then
    // ApplyWriterConfiguration. BodyName is emptied and ConfigurationType set
    // to 0 first; on success they hold the record's body name and type, ProgramFileName the plain
    // file name of the program it carries (empty without one). 0, kProcessConfigurationReadFailed
    // (nothing applied), or kProcessConfigurationPasswordFailed (nothing applied; the type is
    // kept) when bCheckPassword is set, the record holds a password and its type is not 1, and
    // Password differs. An HDB file whose record describes more than a download takes is refused
    // from its record, before the rest of its image is unpacked.
    // A file that records a program which cannot be extracted is refused too. Where the private
    // temporary folder could not take what the load writes there, GetConfigurationTempError gives
    // the system's error of that write until the next load (0 for any other outcome).
    uint32_t LoadWriterConfiguration(const C_CLString& HDBFilePath, C_CLString& BodyName,
                                     C_CLString& ProgramFileName, uint32_t& ConfigurationType,
                                     const C_CLString& Password, int32_t bCheckPassword);
    int GetConfigurationTempError() const { return m_iConfigurationTempError; }
    // Why the last DownloadToWriter or GenerateDownloadData refused the serial bytes it would have
    // sent ("Serial Number Start Address 0x4800 is not allowed for this body, please check!"), for
    // the message of a failed download; empty when it refused none.
    const std::string& GetSerialRefusalText() const { return m_strSerialRefusalText; }
    // What the private folder could not take when GetConfigurationTempError is set, for the
    // message of a failed load ("The temporary folder ... cannot take ...").
    static std::string ConfigurationTempErrorText(int Error);
    // Gives the program a configuration load extracted under a temporary name of the private folder
    // the name its configuration records, so that a later save records that name again. The
    // recorded name is outside input: it only becomes a file directly inside the private folder,
    // replacing there only a program that an earlier load named so. Where it cannot (a hidden
    // name, one of the folder's fixed names, which a later command would write over or remove, or
    // one that another file there has) the program keeps its temporary name. The agent's address
    // range stays as the load set it. True when renamed.
    bool NameExtractedProgram(const C_CLString& ProgramFileName);

    // The caller's progress record of a read-back: the second word is the percentage reached.
    struct tagReadSettingProgress {
        uint32_t dwReserved = 0;
        uint32_t dwPercent = 0;
    };
    // Kinds of the read-back's progress calls.
    static constexpr int32_t kReadProgressDone = 1;    // "Read Completed."
    static constexpr int32_t kReadProgressFailed = 2;  // "Read Device Settting Failed."
    static constexpr int32_t kReadProgressStep = 3;    // "Reading ..."
    using ReadSettingCallback = void (*)(tagReadSettingProgress* Progress, int32_t Kind, const char* Text);
    // What the application area of a writer holds, split from its image (header first, ImageSize
    // bytes): the device parameter record (engine::kDeviceParameterSize bytes) and the download
    // information record (engine::kDownloadInfoSize bytes) with its first word replaced by the
    // programs still allowed, and the text of the serial list file of the serial numbers not yet
    // used (empty when none is to be written). Every part is checked against the image, sizes
    // against the application area of AreaSectors sectors (at most the sectors below the user
    // area, whatever is passed). 0, kProcessReadSettingFailed (a header
    // without image, with more than 30 parts or larger than the area) or kProcessPartOutsideImage.
    uint32_t SplitApplicationArea(const uint8_t* Image, uint64_t ImageSize, uint64_t AreaSectors,
                                         const tagPartInfoHeader& Parts, uint8_t* DeviceParameter,
                                         uint8_t* DownloadInfo, std::string* SerialListText,
                                         bool* pbProgramLimitUsedUp);
    // Where reading a writer's image failed.
    enum class ImageReadStep { kNone, kBootHeaderParse, kHeaderRead, kHeaderEmpty, kImageRead };
    // Reads the image a download left in the application area of the writer with that serial
    // number: the writer parses the boot header (which places the area), then the header is
    // read and checked (an image, at most 30 parts, within the area) and the image it announces is
    // read whole. Step (may be empty) is called with 20 after the parse and 40 after the header.
    // AreaSectors gets the size of the application area. 0, or kProcessReadSettingFailed with
    // Failed (may be null) naming the step and WriterCode the writer's code.
    uint32_t ReadApplicationImage(const char* Serial, const uint8_t* BootHeader, uint32_t BootHeaderSize,
                                  std::vector<uint8_t>& Image, uint64_t& AreaSectors,
                                  const std::function<void(uint32_t)>& Step, ImageReadStep* Failed,
                                  int32_t* WriterCode);
    // Writes the text of a serial list into a new temporary file: its path, or empty (and no
    // file) when it cannot be written.
    static C_CLString WriteSerialListFile(const std::string& Text);
    // Reads the settings a download left in the one connected writer. SerialNumberFilePath gets
    // the path of the list of serial numbers not yet used when one was written, else stays as it
    // is. The callback (may be null) is kept until the next read-back. 0,
    // kProcessIspProgramFailed (no boot-header file), kProcessReadSettingFailed or
    // kProcessPartOutsideImage.
    uint32_t ReadDeviceSetting(uint8_t* DeviceParameter, uint8_t* DownloadInfo, C_CLString* SerialNumberFilePath,
                               ReadSettingCallback Callback, tagReadSettingProgress* Progress);
    uint32_t ReadDeviceSetting(uint8_t* DeviceParameter, uint8_t* DownloadInfo, C_CLString* SerialNumberFilePath,
                               ReadSettingCallback Callback);
    // True when the last read-back found a program limit with no program left: the agent then
    // holds the limit off (its size 0), so this is how a caller tells it from "no limit".
    bool IsProgramLimitUsedUp() const { return m_bProgramLimitUsedUp; }
    // Applies what a read-back returned to the agent (records as ReadDeviceSetting fills them);
    // TopSideMark (may be null) gets the trimmed top-side mark. 0, or the serial-number list
    // reader's failure, after which the settings before it stay applied.
    uint32_t ApplyDeviceSetting(const uint8_t* DeviceParameter, const uint8_t* DownloadInfo, C_CLString* TopSideMark,
                                const C_CLString& SerialNumberFilePath);
    // What ApplyDeviceSetting would take from the same records, read without applying any of it:
    // the trimmed top-side mark (the writer's body name) and, where the serial numbers would be
    // taken over, the list's length, start address and actual size. 0, or the serial-number list
    // reader's failure, which ApplyDeviceSetting would meet too.
    struct tagDeviceSettingPreview {
        C_CLString topSideMark;
        bool bSerialNumbers = false;
        int32_t length = 0;
        uint32_t startAddress = 0;
        int32_t actualSize = 0;
    };
    uint32_t PreviewDeviceSetting(const uint8_t* DeviceParameter, const uint8_t* DownloadInfo,
                                  const C_CLString& SerialNumberFilePath, tagDeviceSettingPreview& Preview);

private:
    C_USBWriterAgent* m_pWriterAgent;
    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    C_CLString m_WriterSerial;           // the identified writer's serial number
    std::string m_strSerialRefusalText;  // see GetSerialRefusalText
    int m_iConfigurationTempError = 0;   // the last configuration load's, see GetConfigurationTempError
    // The read-back's callback and what it found of the program limit.
    ReadSettingCallback m_pfnReadSettingCallback = nullptr;
    bool m_bProgramLimitUsedUp = false;

    // The serial number of the one connected writer: false (with Count) when there is not exactly
    // one, or it vanished before its information could be taken.
    bool SoleWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo, C_CLString& Serial);
    bool SoleWriter(C_CLString& Serial);
    // Judges the serial bytes a download of the set-up would send against the selected body: true
    // (logged, and kept for GetSerialRefusalText) where they are refused.
    bool RefuseUnplacedSerial();
    uint32_t ReadArea(const char* Name, uint32_t AreaSector, const C_CLString& Serial, uint32_t SectorOffset,
                      uint8_t* Buffer, uint32_t Size);

    // ---- Device information, download image and the download into a writer ----
    struct BuildFlags {
        bool verify, erase, blankCheck, program, secure, extBridge;
    };
    // The set-up's start and end address, moved by the body's stand-alone program offset when the
    // body asks for it.
    void GetProgramWindow(const C_WriterDaughterBoardInfo& body, uint32_t* start, uint32_t* end);
    std::string FindFirmwareFile(const char* suffix, const char* bodyKey, const C_CLString& agentPath);
    uint32_t BuildTargetPart(const BuildFlags& flags, std::vector<uint8_t>& part);
    std::string PartFilePath(const char* bodyName, const C_CLString& agentPath) const;
    const char* MultiBinFileName(int n) const;
    C_CLString MultiBinAgentPath(int n) const;
    const char* ConfigDataFileName(int n) const;
    C_CLString ConfigDataAgentPath(int n) const;
};
