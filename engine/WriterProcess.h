// The writer-process object: the operations of one download set-up that work on the agent object
// with the common object's services. Here: the serial-number list reader and the small services
// the larger writer operations share (part files, the part-file checksum, serial bytes as texts,
// the extension-export record and its file, the address ranges of the body's action lists).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/FusewrightAgent.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

class CFusewrightCommon;
class C_USBWriterAgent;
class I_ProgressCallback;
class C_WriterDaughterBoardInfo;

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
    // none of them is owned.
    C_WriterProcess(C_USBWriterAgent* pWriterAgent, C_FusewrightAgent* pAgent, CFusewrightCommon* pCommon);
    C_WriterProcess(const C_WriterProcess&) = delete;
    C_WriterProcess& operator=(const C_WriterProcess&) = delete;

    // Reads and checks a serial-number list file. Both lists are emptied first; the header values
    // are written as their lines are read (a missing or non-hexadecimal address or version line
    // leaves the caller's value). 0, or 0xA000000A when the file cannot be read, the length is
    // not a power of two up to kMaxSerialNumberLength, the actual size exceeds the length, or the
    // accepted serial numbers exceed the budget; the list of accepted ones is then empty.
    // Rejected serial lines go to FailedList either way. Calls on one object must not overlap.
    uint32_t LoadSerialNumberFile(const C_CLString& FilePath, int32_t* Length, uint32_t* StartAddress,
                                  int32_t* SerialType, int32_t* ActualSize, uint32_t* CSVVersion,
                                  TextList* SerialList, TextList* FailedList);

    // The content of a part file, or the program data it carries when it is an HDB file, in a
    // buffer of exactly that size. Null with *Size 0 when the file is missing or cannot be read.
    std::unique_ptr<uint8_t[]> LoadPartFile(const C_CLString& FilePath, uint32_t* Size);
    // The byte sum of the part file's first CodeSize bytes (the selected body's), with the body's
    // security bit set first when the body asks for it; bytes beyond the file count nothing and
    // a security byte beyond it is left alone. *Sum is 0 when the file cannot be loaded. 0.
    uint32_t GetPartFileChecksum(const C_CLString& FilePath, uint32_t* Sum);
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
    // list is empty, or when a serial number does not have exactly twice the length in digits.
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
    uint32_t DownloadToWriter(const TextList& PartNames, const char* ptszSerialNo, int32_t bIsOnlineMode,
                              const C_CLString& VersionText, I_ProgressCallback* pProgress,
                              int32_t* pi32TargetBinSlot);

private:
    C_USBWriterAgent* m_pWriterAgent;
    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    std::ifstream m_TextFile;  // the list reader's text file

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
