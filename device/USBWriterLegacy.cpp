// The legacy board commands of the writer command layer: the connection to a legacy writer, the
// 0xFD command family and the chunked transfer loops. Every block goes through the mass-storage
// device manager to the board named by the stored device string, device index 0.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/AccessCode.h"
#include "device/DeviceListValue.h"
#include "device/DeviceLog.h"
#include "device/ResultCodes.h"
#include "device/SCSICPApp.h"
#include "device/USBWriter.h"
#include "device/VendorCDB.h"
#include "platform/Clock.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"

using device::Log;
using device::LogText;

namespace {

// Direction values for SendLegacy, seen from the host: in reads from the board into the buffer,
// out sends to the board. Commands without data pass out as well, except the remainder command in
// ProgramChunks.
constexpr uint8_t kDirIn = 0;
constexpr uint8_t kDirOut = 1;
// Chunk sizes are given as a sector count in one byte, so a chunk holds at most 255 * 512 = 130560
// bytes; the usual 128 sectors make 65536.
constexpr uint32_t kSector = 512;
constexpr uint32_t kChunkPause = 100;    // ms after every chunk
constexpr uint32_t kConnectPause = 100;  // ms between the two list requests
constexpr uint32_t kLedPause = 100;
// Total attempts, not extra retries. The remainder read in ReadChunks uses the same limit.
constexpr uint32_t kWriteTries = 4;

constexpr uint8_t kOpLegacy = 0xFD;
constexpr uint8_t kOpTable = 0xF0;
constexpr uint8_t kSubLedOn = 0x00;
constexpr uint8_t kSubLedOff = 0x01;
constexpr uint8_t kSubStatus = 0x02;
constexpr uint8_t kSubSetting = 0x03;
constexpr uint8_t kSubOperationState = 0x0C;
constexpr uint8_t kSubWriteMemory = 0x2A;
constexpr uint8_t kSubEraseInfo = 0x3B;
constexpr uint8_t kSubMtpErase = 0x3D;
constexpr uint8_t kSubPowerPin = 0x40;
// Same value as kSubBoardRecord but a different command: this one goes out under kOpTable, the
// record under kOpLegacy.
constexpr uint8_t kSubBoardVersion = 0x10;
constexpr uint8_t kSubBoardRecord = 0x10;
constexpr uint8_t kSubTwoByte = 0x0B;
constexpr uint8_t kSubSectorRangeF5 = 0xF5;
constexpr uint8_t kSubSectorRangeF6 = 0xF6;
constexpr uint32_t kParameterCommandPause = 100;  // ms after a command with seven parameter bytes
// Indexed by the step number of OTPControlPower. The codes are not contiguous (step 4 is 0x08,
// step 5 is 0x0D), so they cannot be computed from the step.
constexpr uint8_t kPowerSubCodes[8] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0D, 0x0E, 0x0F};

constexpr char kVendor[] = "QUORVAN";
constexpr char kProductAll[] = "USB-ALL-WRITER";
constexpr char kProductGang[] = "USB-GANG-WRITER";
// Bytes compared for either product name: kProductGang has exactly 15 characters, while
// kProductAll has 14 and brings its terminating zero along.
constexpr uint32_t kFilterProductLength = 15;
constexpr char kSerialPath[] = "QVdevice0\\QVsn";
// A byte address like any other passed to USB_WriteData: halved to words and divided by 256 it
// becomes sector 0x80000 in the block.
constexpr uint32_t kSettingCopyAddress = 0x10000000;

// A 24-bit field of the block (sector numbers and counts), most significant byte first.
void Put24(VendorCDB& cdb, size_t at, uint32_t value) {
    // Bits 16 to 23 go to the first byte and the low 16 bits to the next two, so 0x012345 becomes
    // 01 23 45. Bits above 24 are dropped without notice; callers must keep values at or below
    // 0xFFFFFF.
    cdb.SetU8(at, static_cast<uint8_t>(value >> 16));
    cdb.SetU16(at + 1, static_cast<uint16_t>(value));
}

// Integer division drops the part beyond the last full unit: 513 with unit 512 gives 1024 / 512 *
// 512 = 1024, and 512 stays 512. The unit must not be 0, and value + unit - 1 must fit in 32 bits.
constexpr uint32_t RoundUp(uint32_t value, uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The running percentage of a loop: every chunk, the remainder included, adds its share, so the
// last report is 100 whatever the split.
class ChunkProgress {
public:
    // The maximum with 1 keeps the division defined for an empty split, although the loops refuse
    // a size of 0 before they get here.
    ChunkProgress(I_ProgressCallback* pProgress, uint32_t dwWhole, bool bRemainder)
        : m_pProgress(pProgress), m_dStep(100.0 / std::max<uint32_t>(1, dwWhole + (bRemainder ? 1 : 0))) {}
    // The callback's answer, 0 without a callback.
    int32_t Advance() {
        // The sum is kept as a double and rounded only for the report. Three chunks report 33, 67
        // and 100; adding whole steps of 33 would end at 99.
        m_dPercent += m_dStep;
        if (!m_pProgress)
            return 0;
        return m_pProgress->SetProgressPos(static_cast<int32_t>(std::lround(m_dPercent)));
    }
    bool HasCallback() const { return m_pProgress != nullptr; }

private:
    // Not owned and may be null; it has to outlive the loop that reports through it.
    I_ProgressCallback* m_pProgress;
    double m_dStep;
    double m_dPercent = 0;
};

// After a command without data: the command's failure first, then the callback's answer to 100.
int32_t FinishWithProgress(int32_t i32Result, I_ProgressCallback* pProgress) {
    // The command has already been carried out when the callback is asked, so a nonzero answer
    // changes only the return value and undoes nothing.
    if (i32Result != 0 || !pProgress)
        return i32Result;
    return pProgress->SetProgressPos(100);
}

}  // namespace

// The single way from this layer to the board. The target is m_szDeviceString, so Connect must
// have stored a device string before a command can reach its board.
int32_t C_USBWriter::SendLegacy(const uint8_t* pCdb, uint8_t byDirection, uint8_t* pBuffer, uint32_t dwLength,
                                uint32_t* pdwSense) {
    // A local sense value gives the call a valid place to write even when the caller passes no
    // pointer; it stays 0 if nothing is written.
    uint32_t dwSense = 0;
    const uint32_t dwRetVal = device::QVAPI_WriteReservedArea(m_szDeviceString, pCdb, 0, byDirection, pBuffer,
                                                              static_cast<int32_t>(dwLength), &dwSense);
    if (pdwSense)
        *pdwSense = dwSense;
    return static_cast<int32_t>(dwRetVal);
}

// Asks for the device list twice: first without a buffer to learn the size, then with a buffer of
// that size. The serial value found in the list becomes m_szDeviceString, the address of later
// commands, and is copied to the caller.
int32_t C_USBWriter::Connect(const char* pszVendor, const char* pszProduct, char* pszSerial, uint32_t dwSize,
                             int32_t* pi32State) {
    // Limits clearing and copying to the size of the stored string, however large the caller's
    // buffer is. A size of 0 leaves the buffer untouched.
    const uint32_t dwSerialSize = std::min<uint32_t>(dwSize, sizeof m_szDeviceString);
    if (pszSerial && dwSerialSize > 0)
        std::memset(pszSerial, 0, dwSerialSize);
    // Password and filter are set before the first list request; done later, the list would be
    // requested under whatever filter was set last.
    device::SetPassword(device::AccessCode().c_str());
    device::SetVendorProductFilter(reinterpret_cast<const uint8_t*>(pszVendor), sizeof kVendor - 1,
                                   reinterpret_cast<const uint8_t*>(pszProduct), kFilterProductLength);
    // Clears both copies of the serial, so that a failed second request leaves no device string
    // from an earlier connection for later commands to use.
    auto fail = [&](int32_t i32Result) {
        std::memset(m_szDeviceString, 0, sizeof m_szDeviceString);
        if (pszSerial && dwSerialSize > 0)
            std::memset(pszSerial, 0, dwSerialSize);
        return i32Result;
    };
    uint32_t dwListSize = 0;
    // With no buffer to fill, "buffer too small" is the good answer here: it means there is a
    // list, and dwListSize now holds its size.
    const uint32_t dwFirst = device::GetDeviceList(nullptr, &dwListSize);
    // The state comes from the first request alone. It stays Found when the second request fails,
    // so callers need the return value as well.
    if (pi32State) {
        *pi32State = dwFirst == device::kMsBufferTooSmall ? device::kLegacyStateFound
                     : dwFirst == device::kMsNoDevice     ? device::kLegacyStateNoBoard
                                                          : device::kLegacyStateNone;
    }
    // This early return leaves m_szDeviceString as it was; ConnectDevice and
    // ConnectDevice_SetDevice decide from the state whether to clear it.
    if (dwFirst != device::kMsBufferTooSmall)
        return static_cast<int32_t>(dwFirst);
    // The list is parsed only when the second request filled it; the buffer starts zeroed.
    std::vector<char> list(dwListSize + 1, '\0');
    platform::Sleep(kConnectPause);
    // The request is told the size without the extra byte of the buffer, so that byte stays zero
    // and ends the text even when the list fills all of dwListSize.
    uint32_t dwSecondSize = dwListSize;
    const uint32_t dwSecond = device::GetDeviceList(list.data(), &dwSecondSize);
    if (dwSecond != device::kMsOk)
        return fail(static_cast<int32_t>(dwSecond));
    // Starts zeroed, so it reads as an empty string if the lookup writes nothing.
    char szValue[sizeof m_szDeviceString] = {};
    device::GetDeviceListValue(list.data(), kSerialPath, szValue, sizeof szValue);
    std::memset(m_szDeviceString, 0, sizeof m_szDeviceString);
    // Keeps at most 16 characters and always one byte less than the array, so the zero left by the
    // memset ends the string.
    std::memcpy(m_szDeviceString, szValue,
                std::min<size_t>(strnlen(szValue, 16), sizeof m_szDeviceString - 1));
    if (pszSerial && dwSerialSize > 0) {
        // Truncates to the caller's size; the terminator is the zero written at the top. With a
        // size of 8, up to 7 characters are copied.
        const size_t n = std::min<size_t>(std::strlen(m_szDeviceString), dwSerialSize - 1);
        std::memcpy(pszSerial, m_szDeviceString, n);
    }
    return 0;
}

// Wraps Connect for the all-writer product and treats the absence of a board as a state instead of
// an error.
int32_t C_USBWriter::ConnectDevice(char* pszSerial, uint32_t dwSize, int32_t* pi32State) {
    Log("=> C_USBWriter::ConnectDevice(), dwSize = %u", dwSize);
    int32_t i32State = device::kLegacyStateNone;
    int32_t i32RetVal = Connect(kVendor, kProductAll, pszSerial, dwSize, &i32State);
    // The no-board case returns 0, so a caller cannot take 0 as proof of a connection and has to
    // look at the state too.
    if (i32State == device::kLegacyStateNoBoard) {
        platform::Sleep(kConnectPause);
        i32RetVal = 0;
    } else if (i32State == device::kLegacyStateNone) {
        // Any other first answer is a failure: its code is returned, and the stored string is
        // cleared so that no later command goes to a board from an earlier connection.
        std::memset(m_szDeviceString, 0, sizeof m_szDeviceString);
        if (pszSerial && dwSize > 0)
            std::memset(pszSerial, 0, std::min<uint32_t>(dwSize, sizeof m_szDeviceString));
    }
    if (pi32State)
        *pi32State = i32State;
    Log("<= C_USBWriter::ConnectDevice(), i32RetVal = %d, i32State = %d", i32RetVal, i32State);
    return i32RetVal;
}

// Unlike ConnectDevice this has no state output, so the code from Connect is returned unchanged,
// the one for no board included. The selector picks the product name the device list is filtered
// by.
int32_t C_USBWriter::ConnectDevice_SetDevice(char* pszSerial, uint32_t dwSize, int32_t i32Selector) {
    Log("=> C_USBWriter::ConnectDevice_SetDevice(), i32Selector = %d", i32Selector);
    // A selector the board families do not know filters for a blank vendor and product.
    const bool bKnown = i32Selector == 0 || i32Selector == 1;
    const char* pszProduct = i32Selector == 0 ? kProductAll : i32Selector == 1 ? kProductGang : "";
    int32_t i32State = device::kLegacyStateNone;
    int32_t i32RetVal = Connect(bKnown ? kVendor : "", pszProduct, pszSerial, dwSize, &i32State);
    // Clears for the no-board state as well as for failures. Found with a failed second request
    // needs nothing here, because Connect has already cleared both copies.
    if (i32State != device::kLegacyStateFound) {
        std::memset(m_szDeviceString, 0, sizeof m_szDeviceString);
        if (pszSerial && dwSize > 0)
            std::memset(pszSerial, 0, std::min<uint32_t>(dwSize, sizeof m_szDeviceString));
    }
    Log("<= C_USBWriter::ConnectDevice_SetDevice(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::SetLEDON(bool bIsON) {
    Log("=> C_USBWriter::SetLEDON(), bIsON = %d", bIsON ? 1 : 0);
    const VendorCDB cdb(kOpLegacy, bIsON ? kSubLedOn : kSubLedOff);
    const int32_t i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
    // The pause follows a failed command as well, so the call takes at least kLedPause either way.
    platform::Sleep(kLedPause);
    Log("<= C_USBWriter::SetLEDON(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::SetOperationState(uint8_t byState) {
    Log("=> C_USBWriter::SetOperationState(), byState = %u", byState);
    VendorCDB cdb(kOpLegacy, kSubOperationState);
    // Parameters start at byte 2 of the block, after the opcode and sub code given to the
    // constructor.
    cdb.SetU8(2, byState);
    const int32_t i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
    Log("<= C_USBWriter::SetOperationState(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// For commands that need nothing beyond opcode and sub code. The opcode is the caller's choice and
// is not limited to the 0xFD family.
int32_t C_USBWriter::SendSimpleCommand(uint8_t byOpcode, uint8_t bySubCode) {
    Log("=> C_USBWriter::SendSimpleCommand(), byOpcode = 0x%02X, bySubCode = 0x%02X", byOpcode, bySubCode);
    const VendorCDB cdb(byOpcode, bySubCode);
    const int32_t i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
    Log("<= C_USBWriter::SendSimpleCommand(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::OTPControlPower(uint32_t dwStep) {
    Log("=> C_USBWriter::OTPControlPower(), dwStep = %u", dwStep);
    // The range check guards the table of eight codes. A step of 8 or more is not refused: a block
    // with opcode and sub code 0 is sent, and its result is returned.
    const VendorCDB cdb = dwStep < 8 ? VendorCDB(kOpLegacy, kPowerSubCodes[dwStep]) : VendorCDB(0x00, 0x00);
    const int32_t i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
    Log("<= C_USBWriter::OTPControlPower(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Returns value and failure through one number. A successful read yields at most 0xFFFF, since the
// reply has two bytes; callers compare with kPowerPinReadFailed before using it.
uint32_t C_USBWriter::GetPowerPinStatus() {
    Log("=> C_USBWriter::GetPowerPinStatus()");
    const VendorCDB cdb(kOpLegacy, kSubPowerPin);
    uint8_t abReply[2] = {};
    const int32_t i32Result = SendLegacy(cdb.Data(), kDirIn, abReply, sizeof abReply);
    // The low byte comes first: a reply of 34 12 is read as 0x1234.
    const uint32_t dwRetVal =
        i32Result == 0 ? uint32_t{base::LoadLe16(abReply)} : device::kPowerPinReadFailed;
    Log("<= C_USBWriter::GetPowerPinStatus(), dwRetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}

int32_t C_USBWriter::GetBoardVersion(uint8_t* pBuffer, uint32_t dwLength) {
    Log("=> C_USBWriter::GetBoardVersion(), dwLength = %u", dwLength);
    int32_t i32RetVal = 0;
    // The lambda holds i32RetVal by reference and runs when the function is left. That is why the
    // returns assign the variable first, and why it must be declared before exitLog.
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::GetBoardVersion(), i32RetVal = %d", i32RetVal); });
    // A null buffer is refused only together with a length; null with length 0 goes out as a
    // command without data.
    if (pBuffer == nullptr && dwLength > 0)
        return i32RetVal = static_cast<int32_t>(device::kMsInvalidParameter);
    const VendorCDB cdb(kOpTable, kSubBoardVersion);
    return i32RetVal = SendLegacy(cdb.Data(), kDirIn, pBuffer, dwLength);
}

// Reads one status sector and picks one 16-bit word from it. A failed read and an index past the
// block both give 0, which callers cannot tell from a word that is 0.
uint16_t C_USBWriter::GetDeviceStatus(uint32_t dwWordIndex) {
    Log("=> C_USBWriter::GetDeviceStatus(), dwWordIndex = %u", dwWordIndex);
    uint8_t abBlock[kSector] = {};
    uint16_t wRetVal = 0;
    // One sector per chunk makes the 512 bytes a single whole chunk, so this read is tried once
    // and includes the pause of kChunkPause after it.
    if (USB_ReadData(kOpLegacy, kSubStatus, abBlock, sizeof abBlock, 0, 0, 1, nullptr, false) == 0) {
        wRetVal = StatusBlockWord(abBlock, sizeof abBlock, dwWordIndex);
    }
    Log("<= C_USBWriter::GetDeviceStatus(), wRetVal = 0x%04X", wRetVal);
    return wRetVal;
}

uint16_t C_USBWriter::StatusBlockWord(const uint8_t* pBlock, size_t size, uint32_t dwWordIndex) {
    // A 512-byte block has words 0 to 255. With an odd size the last byte belongs to no word and
    // is out of reach.
    if (pBlock == nullptr || dwWordIndex >= size / 2) {
        return 0;
    }
    // Word 3 is taken from bytes 6 and 7, low byte first.
    return base::LoadLe16(pBlock + 2 * size_t{dwWordIndex});
}

// Shared by the three quick checks, which differ only in the sub code. The range goes in the block
// (start in bytes 2-5, length in 7-10), no data come back, and the outcome is the result of the
// command.
int32_t C_USBWriter::QuickCheck(uint8_t bySubCode, uint32_t dwStart, uint32_t dwLength) {
    VendorCDB cdb(kOpLegacy, bySubCode);
    cdb.SetU32(2, dwStart);
    cdb.SetU32(7, dwLength);
    // Only the low byte of the index fits the block, so an index of 256 would be sent as 0.
    cdb.SetU8(11, static_cast<uint8_t>(m_dwICIndex));
    return SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
}

// The blank check runs by command, without reading the range to the host; CheckBlankBuffer is the
// host-side counterpart used by the read loops.
int32_t C_USBWriter::QuickBlankCheck(uint32_t dwStart, uint32_t dwLength) {
    Log("=> C_USBWriter::QuickBlankCheck(), dwStart = 0x%08X, dwLength = 0x%08X", dwStart, dwLength);
    const int32_t i32RetVal = QuickCheck(0x35, dwStart, dwLength);
    Log("<= C_USBWriter::QuickBlankCheck(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::QuickVerify(uint32_t dwStart, uint32_t dwLength) {
    Log("=> C_USBWriter::QuickVerify(), dwStart = 0x%08X, dwLength = 0x%08X", dwStart, dwLength);
    const int32_t i32RetVal = QuickCheck(0x36, dwStart, dwLength);
    Log("<= C_USBWriter::QuickVerify(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::QuickSecureCheck(uint32_t dwStart, uint32_t dwLength) {
    Log("=> C_USBWriter::QuickSecureCheck(), dwStart = 0x%08X, dwLength = 0x%08X", dwStart, dwLength);
    const int32_t i32RetVal = QuickCheck(0x3C, dwStart, dwLength);
    Log("<= C_USBWriter::QuickSecureCheck(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::OTPEraseInfo(uint32_t dwStart, uint32_t dwLength, uint8_t byValue,
                                  I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::OTPEraseInfo(), dwStart = 0x%08X, dwLength = 0x%08X, byValue = 0x%02X", dwStart,
        dwLength, byValue);
    VendorCDB cdb(kOpLegacy, kSubEraseInfo);
    cdb.SetU32(2, dwStart);
    cdb.SetU32(7, dwLength);
    // The value goes in byte 12; byte 11, where QuickCheck puts the IC index, is not set here.
    cdb.SetU8(12, byValue);
    // The callback hears a single 100 after success and nothing after a failure.
    const int32_t i32RetVal = FinishWithProgress(SendLegacy(cdb.Data(), kDirOut, nullptr, 0), pProgress);
    Log("<= C_USBWriter::OTPEraseInfo(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::MTPErase(uint8_t byType, I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::MTPErase(), byType = %u", byType);
    VendorCDB cdb(kOpLegacy, kSubMtpErase);
    // The type goes in byte 6, and no address range is sent with it.
    cdb.SetU8(6, byType);
    const int32_t i32RetVal = FinishWithProgress(SendLegacy(cdb.Data(), kDirOut, nullptr, 0), pProgress);
    Log("<= C_USBWriter::MTPErase(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Builds the setting block once and sends it with the setting command; with byCopyFlag equal to 1
// the same bytes are then written to memory at kSettingCopyAddress.
int32_t C_USBWriter::OTPSetSetting(const S_OTPSetting& setting) {
    Log("=> C_USBWriter::OTPSetSetting(), wSIEEnableBitMask = 0x%04X, byCopyFlag = %u",
        setting.wSIEEnableBitMask, setting.byCopyFlag);
    // Not initialised here, so BuildOTPSettingBlock has to fill the whole array; bytes it skipped
    // would go to the board undefined.
    uint8_t abBlock[kOTPSettingBlockSize];
    BuildOTPSettingBlock(setting, abBlock);
    int32_t i32RetVal =
        USB_WriteData(kOpLegacy, kSubSetting, abBlock, sizeof abBlock, 0, 0, 1, false, false, 0, nullptr);
    // The copy is written only after the setting was accepted, and its result replaces the first
    // one. A failure returned from here may therefore mean that the setting is in place and only
    // the copy is missing.
    if (i32RetVal == 0 && setting.byCopyFlag == 1) {
        i32RetVal = USB_WriteData(kOpLegacy, kSubWriteMemory, abBlock, sizeof abBlock, kSettingCopyAddress, 1,
                                  128, false, false, 0, nullptr);
    }
    Log("<= C_USBWriter::OTPSetSetting(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Splits the data into whole chunks and one remainder, each sent with up to four tries. It stops
// at the first chunk that fails every try or at the first nonzero answer of the callback; chunks
// sent before that stay written.
int32_t C_USBWriter::USB_WriteData(uint8_t byOpcode, uint8_t bySubCode, const uint8_t* pData, uint32_t dwSize,
                                   uint32_t dwAddress, uint8_t byByte6, uint8_t bySectorsPerChunk,
                                   bool bWordAddress, bool bByteAddress, uint8_t byByte12,
                                   I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::USB_WriteData(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwSize = %u, dwAddress = 0x%08X, "
        "byByte6 = %u, bySectorsPerChunk = %u, bWordAddress = %d, bByteAddress = %d, byByte12 = %u",
        byOpcode, bySubCode, dwSize, dwAddress, byByte6, bySectorsPerChunk, bWordAddress ? 1 : 0,
        bByteAddress ? 1 : 0, byByte12);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog([&] { Log("<= C_USBWriter::USB_WriteData(), i32RetVal = %d", i32RetVal); });
    // A sector count of 0 would make dwChunk 0 and the divisions below undefined.
    if (pData == nullptr || dwSize == 0 || bySectorsPerChunk == 0)
        return i32RetVal = device::kLegacyNoTransfer;
    const uint32_t dwChunk = uint32_t{bySectorsPerChunk} * kSector;
    const uint32_t dwWhole = dwSize / dwChunk;
    const uint32_t dwRemainder = dwSize % dwChunk;
    ChunkProgress progress(pProgress, dwWhole, dwRemainder > 0);
    // Positions are counted in 16-bit words, 256 to a sector. Byte address 0x20000 becomes word
    // 0x10000, and 0x10000 / 256 is sector 0x100. With bWordAddress the address is in words
    // already and is not halved.
    uint32_t dwWord = bWordAddress ? dwAddress : dwAddress / 2;
    const uint8_t* p = pData;
    for (uint32_t n = 0; n < dwWhole; ++n) {
        VendorCDB cdb(byOpcode, bySubCode);
        cdb.SetU32(2, bByteAddress ? dwWord : dwWord / 256);
        cdb.SetU8(6, byByte6);
        cdb.SetU8(8, bySectorsPerChunk);
        cdb.SetU8(12, byByte12);
        // Each try repeats the same block and data without a pause in between. The loop logs the
        // first three failures with their sense value; the fourth shows only as the returned code.
        for (uint32_t t = 0; t < kWriteTries; ++t) {
            uint32_t dwSense = 0;
            // The cast is needed because SendLegacy takes one pointer type for both directions.
            i32RetVal = SendLegacy(cdb.Data(), kDirOut, const_cast<uint8_t*>(p), dwChunk, &dwSense);
            if (i32RetVal == 0)
                break;
            if (t + 1 < kWriteTries)
                Log("Write Total --> %u: Current -- > %u , Error Code : %d ,%u", dwWhole, n, i32RetVal,
                    dwSense);
        }
        if (i32RetVal != 0)
            return i32RetVal;
        p += dwChunk;
        // Half the byte count, because dwWord counts words: a chunk of 65536 bytes moves it by
        // 32768 words, which is 128 sectors.
        dwWord += dwChunk / 2;
        // The answer is kept until after the pause, so the board gets its pause even when the
        // callback stops the loop. A nonzero answer becomes the result although this chunk was
        // written.
        const int32_t i32Answer = progress.Advance();
        platform::Sleep(kChunkPause);
        if (i32Answer != 0)
            return i32RetVal = i32Answer;
    }
    if (dwRemainder > 0) {
        // The transfer has to be whole sectors. Copying into a zeroed buffer pads the end and
        // avoids reading past pData: 700 bytes go out as 1024, the last 324 of them zero.
        const uint32_t dwRounded = RoundUp(dwRemainder, kSector);
        std::vector<uint8_t> work(dwRounded, 0);
        std::memcpy(work.data(), p, dwRemainder);
        VendorCDB cdb(byOpcode, bySubCode);
        cdb.SetU8(6, byByte6);
        cdb.SetU8(12, byByte12);
        if (bByteAddress) {
            cdb.SetU32(2, dwWord);
            // In this form bytes 7-10 carry the exact remainder, while the transfer itself still
            // has the rounded length.
            cdb.SetU32(7, dwRemainder);
        } else {
            cdb.SetU32(2, dwWord / 256);
            cdb.SetU8(7, 0);
            // Fits one byte: the remainder is smaller than a chunk and a chunk is a multiple of
            // 512, so rounding up never exceeds bySectorsPerChunk. 700 bytes give 2.
            cdb.SetU8(8, static_cast<uint8_t>(dwRounded / kSector));
        }
        for (uint32_t t = 0; t < kWriteTries; ++t) {
            uint32_t dwSense = 0;
            i32RetVal = SendLegacy(cdb.Data(), kDirOut, work.data(), dwRounded, &dwSense);
            if (i32RetVal == 0)
                break;
            if (t + 1 < kWriteTries)
                Log("Write ErrorCode --> %d , %u", i32RetVal, dwSense);
        }
        platform::Sleep(kChunkPause);
        // A failed remainder is the result; only a sent one asks the callback.
        if (i32RetVal == 0)
            i32RetVal = progress.Advance();
    }
    return i32RetVal;
}

// Whole chunks straight into the buffer (a failure ends the loop at once), then the remainder,
// rounded up to the unit, into a zeroed buffer with up to four tries; blank checks on the way.
int32_t C_USBWriter::ReadChunks(const char* pszName, uint8_t* pBuffer, uint32_t dwSize,
                                uint32_t dwByteAddress, uint8_t bySectorsPerChunk, uint32_t dwRemainderUnit,
                                I_ProgressCallback* pProgress, bool bBlankCheck,
                                const ChunkBlock& makeBlock) {
    // The callers log their own entry; the exit line is written here under the name they pass in
    // pszName.
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog([&] { Log("<= C_USBWriter::%s(), i32RetVal = %d", pszName, i32RetVal); });
    if (pBuffer == nullptr || dwSize == 0 || bySectorsPerChunk == 0)
        return i32RetVal = device::kLegacyNoTransfer;
    const uint32_t dwChunk = uint32_t{bySectorsPerChunk} * kSector;
    const uint32_t dwWhole = dwSize / dwChunk;
    const uint32_t dwRemainder = dwSize % dwChunk;
    ChunkProgress progress(pProgress, dwWhole, dwRemainder > 0);
    uint32_t dwOffset = 0;
    for (uint32_t n = 0; n < dwWhole; ++n, dwOffset += dwChunk) {
        uint8_t* p = pBuffer + dwOffset;
        // The block made by makeBlock is a temporary that lives until the end of this statement,
        // so its data stay valid during the call. Keeping the Data() pointer for later use would
        // not work.
        i32RetVal = SendLegacy(makeBlock(dwOffset, dwChunk).Data(), kDirIn, p, dwChunk);
        // The chunk is already in the caller's buffer when the check runs, so after a blank check
        // failure the buffer holds everything read up to and including that chunk.
        if (i32RetVal == 0 && bBlankCheck &&
            !CheckBlankBuffer(p, dwChunk, dwByteAddress + dwOffset, pProgress))
            i32RetVal = device::kLegacyBlankCheckFailed;
        if (i32RetVal != 0)
            return i32RetVal;
        // Reached only by a chunk that was read and, if asked for, found blank, so the percentage
        // never counts a failed one.
        const int32_t i32Answer = progress.Advance();
        platform::Sleep(kChunkPause);
        if (i32Answer != 0)
            return i32RetVal = i32Answer;
    }
    if (dwRemainder > 0) {
        // The unit is a sector for USB_ReadData and 2 bytes for USB_ReadOTPData: a remainder of
        // 701 bytes is read as 1024 or as 702.
        const uint32_t dwRounded = RoundUp(dwRemainder, dwRemainderUnit);
        // The rounded length can be more than the caller's buffer has left, so the data land here
        // first and only dwRemainder bytes are copied on.
        std::vector<uint8_t> work(dwRounded, 0);
        // Built once, because every try asks for the same range. After the loop dwOffset is
        // dwWhole * dwChunk, the start of the remainder.
        const VendorCDB cdb = makeBlock(dwOffset, dwRounded);
        for (uint32_t t = 0; t < kWriteTries; ++t) {
            uint32_t dwSense = 0;
            i32RetVal = SendLegacy(cdb.Data(), kDirIn, work.data(), dwRounded, &dwSense);
            if (i32RetVal == 0)
                break;
            if (t + 1 < kWriteTries)
                Log("Read ErrorCode --> %d , %u ", i32RetVal, dwSense);
        }
        if (i32RetVal == 0) {
            std::memcpy(pBuffer + dwOffset, work.data(), dwRemainder);
            // Checks only the bytes the caller asked for; what was read beyond them through
            // rounding does not count.
            if (bBlankCheck &&
                !CheckBlankBuffer(pBuffer + dwOffset, dwRemainder, dwByteAddress + dwOffset, pProgress))
                i32RetVal = device::kLegacyBlankCheckFailed;
        }
        platform::Sleep(kChunkPause);
        if (i32RetVal == 0)
            i32RetVal = progress.Advance();
    }
    return i32RetVal;
}

int32_t C_USBWriter::USB_ReadData(uint8_t byOpcode, uint8_t bySubCode, uint8_t* pBuffer, uint32_t dwSize,
                                  uint32_t dwAddress, uint8_t byByte6, uint8_t bySectorsPerChunk,
                                  I_ProgressCallback* pProgress, bool bBlankCheck) {
    Log("=> C_USBWriter::USB_ReadData(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwSize = %u, dwAddress = 0x%08X, "
        "byByte6 = %u, bySectorsPerChunk = %u, bBlankCheck = %d",
        byOpcode, bySubCode, dwSize, dwAddress, byByte6, bySectorsPerChunk, bBlankCheck ? 1 : 0);
    // The address counts in words; the block carries its sector number in bytes 3-5.
    const uint32_t dwFirstSector = (dwAddress / 2) / 256;
    // Halving and dividing by 256 drops the low nine bits of dwAddress, so reads start on a sector
    // boundary and callers should pass multiples of 512.
    return ReadChunks("USB_ReadData", pBuffer, dwSize, dwAddress, bySectorsPerChunk, kSector, pProgress,
                      bBlankCheck, [&](uint32_t dwOffset, uint32_t dwLength) {
                          VendorCDB cdb(byOpcode, bySubCode);
                          // With dwAddress 0x10000 the first sector is 128, and the chunk at
                          // offset 65536 starts at 128 + 128 = 256. The field has 24 bits.
                          Put24(cdb, 3, dwFirstSector + dwOffset / kSector);
                          cdb.SetU8(6, byByte6);
                          // For a whole chunk this is bySectorsPerChunk again. The remainder
                          // arrives already rounded to sectors, so the division loses nothing.
                          cdb.SetU8(8, static_cast<uint8_t>(dwLength / kSector));
                          return cdb;
                      });
}

int32_t C_USBWriter::USB_ReadOTPData(uint8_t byOpcode, uint8_t bySubCode, uint8_t* pBuffer, uint32_t dwSize,
                                     uint32_t dwByteAddress, uint8_t byByte6, uint8_t bySectorsPerChunk,
                                     I_ProgressCallback* pProgress, bool bBlankCheck, uint8_t byByte11) {
    Log("=> C_USBWriter::USB_ReadOTPData(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwSize = %u, "
        "dwByteAddress = 0x%08X, byByte6 = %u, bySectorsPerChunk = %u, bBlankCheck = %d, byByte11 = %u",
        byOpcode, bySubCode, dwSize, dwByteAddress, byByte6, bySectorsPerChunk, bBlankCheck ? 1 : 0,
        byByte11);
    // Byte addresses; the remainder goes as an even length.
    return ReadChunks("USB_ReadOTPData", pBuffer, dwSize, dwByteAddress, bySectorsPerChunk, 2, pProgress,
                      bBlankCheck, [&](uint32_t dwOffset, uint32_t dwLength) {
                          VendorCDB cdb(byOpcode, bySubCode);
                          // Goes out as a byte address, neither halved nor divided as in
                          // USB_ReadData; the second chunk of 128 sectors simply adds 65536.
                          cdb.SetU32(2, dwByteAddress + dwOffset);
                          cdb.SetU8(6, byByte6);
                          // The length is in bytes across bytes 7-10, so there is no separate
                          // sector count in byte 8.
                          cdb.SetU32(7, dwLength);
                          cdb.SetU8(11, byByte11);
                          return cdb;
                      });
}

// One command without data per whole chunk, no retries; the remainder as one command of its
// length, direction in.
int32_t C_USBWriter::ProgramChunks(const char* pszName, uint32_t dwSize, uint8_t bySectorsPerChunk,
                                   I_ProgressCallback* pProgress, const ChunkBlock& makeBlock) {
    // The loop moves no data to or from the host: each block names a range by address and length,
    // and the board's answer is the result. That is why there is no buffer to check here.
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog([&] { Log("<= C_USBWriter::%s(), i32RetVal = %d", pszName, i32RetVal); });
    if (dwSize == 0 || bySectorsPerChunk == 0)
        return i32RetVal = device::kLegacyNoTransfer;
    const uint32_t dwChunk = uint32_t{bySectorsPerChunk} * kSector;
    const uint32_t dwWhole = dwSize / dwChunk;
    const uint32_t dwRemainder = dwSize % dwChunk;
    ChunkProgress progress(pProgress, dwWhole, dwRemainder > 0);
    uint32_t dwOffset = 0;
    for (uint32_t n = 0; n < dwWhole; ++n, dwOffset += dwChunk) {
        i32RetVal = SendLegacy(makeBlock(dwOffset, dwChunk).Data(), kDirOut, nullptr, 0);
        if (i32RetVal != 0)
            return i32RetVal;
        const int32_t i32Answer = progress.Advance();
        platform::Sleep(kChunkPause);
        if (i32Answer != 0)
            return i32RetVal = i32Answer;
    }
    if (dwRemainder > 0) {
        // The length is not rounded, unlike in the read and write loops. A size of 70000 with 128
        // sectors per chunk makes one command for 65536 bytes and one for 4464.
        i32RetVal = SendLegacy(makeBlock(dwOffset, dwRemainder).Data(), kDirIn, nullptr, 0);
        if (i32RetVal != 0)
            Log("Read ErrorCode --> %d , %d ", i32RetVal, 0);
        // The pause also follows a failed remainder, while a failed whole chunk returns without
        // one.
        platform::Sleep(kChunkPause);
        if (i32RetVal == 0)
            i32RetVal = progress.Advance();
    }
    return i32RetVal;
}

int32_t C_USBWriter::USB_ProgramOTPData(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwByteAddress,
                                        uint32_t dwSize, uint8_t bySectorsPerChunk,
                                        I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::USB_ProgramOTPData(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwByteAddress = 0x%08X, "
        "dwSize = %u, bySectorsPerChunk = %u",
        byOpcode, bySubCode, dwByteAddress, dwSize, bySectorsPerChunk);
    // The lambda holds the parameters by reference; ProgramChunks calls it only while it runs, so
    // they are still alive.
    return ProgramChunks("USB_ProgramOTPData", dwSize, bySectorsPerChunk, pProgress,
                         [&](uint32_t dwOffset, uint32_t dwLength) {
                             VendorCDB cdb(byOpcode, bySubCode);
                             cdb.SetU32(2, dwByteAddress + dwOffset);
                             // Fixed at 3 for this command, where the read and write functions let
                             // the caller choose byte 6.
                             cdb.SetU8(6, 3);
                             cdb.SetU32(7, dwLength);
                             return cdb;
                         });
}

int32_t C_USBWriter::USB_ProgramIFBlock(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwByteAddress,
                                        uint32_t dwSize, uint8_t bySectorsPerChunk,
                                        I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::USB_ProgramIFBlock(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwByteAddress = 0x%08X, "
        "dwSize = %u, bySectorsPerChunk = %u",
        byOpcode, bySubCode, dwByteAddress, dwSize, bySectorsPerChunk);
    // The block carries a sector number, advancing by the sectors of each chunk.
    return ProgramChunks("USB_ProgramIFBlock", dwSize, bySectorsPerChunk, pProgress,
                         [&](uint32_t dwOffset, uint32_t dwLength) {
                             VendorCDB cdb(byOpcode, bySubCode);
                             // The address is in sectors but the length below is in bytes. From
                             // address 0x20000, chunks of 128 sectors carry sector numbers 256,
                             // 384 and so on.
                             cdb.SetU32(2, (dwByteAddress + dwOffset) / kSector);
                             cdb.SetU32(7, dwLength);
                             cdb.SetU8(12, 2);
                             return cdb;
                         });
}

// Has the board work through a range bank by bank, one command without data for each bank. There
// are no retries and no pauses, and the first failure or nonzero callback answer ends it.
int32_t C_USBWriter::CompareByBank(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwStart, uint32_t dwSize,
                                   uint32_t dwBankSize, I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::CompareByBank(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwStart = 0x%08X, dwSize = %u, "
        "dwBankSize = %u",
        byOpcode, bySubCode, dwStart, dwSize, dwBankSize);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog([&] { Log("<= C_USBWriter::CompareByBank(), i32RetVal = %d", i32RetVal); });
    // A bank smaller than a sector would give a sector count of 0 in the block. Banks should be
    // multiples of 512, because both the count and the step are dwBankSize / 512 rounded down.
    if (dwSize == 0 || dwBankSize < kSector)
        return i32RetVal = device::kLegacyNoTransfer;
    const uint32_t dwWhole = dwSize / dwBankSize;
    const uint32_t dwRemainder = dwSize % dwBankSize;
    ChunkProgress progress(pProgress, dwWhole, dwRemainder > 0);
    uint32_t dwSectorNo = dwStart / kSector;
    // Reads dwSectorNo by reference, so each block carries the position at the time of the call;
    // the loop must advance it only after the command was sent. Start and count have 24 bits each.
    auto block = [&](uint32_t dwSectors) {
        VendorCDB cdb(byOpcode, bySubCode);
        cdb.SetU8(2, 0);
        Put24(cdb, 3, dwSectorNo);
        Put24(cdb, 7, dwSectors);
        return cdb;
    };
    for (uint32_t n = 0; n < dwWhole; ++n) {
        Log("Write Bank :%u", n);
        i32RetVal = SendLegacy(block(dwBankSize / kSector).Data(), kDirOut, nullptr, 0);
        // A failed comparison stops the loop whatever the callback would answer.
        if (i32RetVal == 0 && progress.HasCallback())
            i32RetVal = progress.Advance();
        if (i32RetVal != 0)
            return i32RetVal;
        // After the loop this is the first sector behind the whole banks, where the remainder
        // command starts.
        dwSectorNo += dwBankSize / kSector;
    }
    if (dwRemainder > 0) {
        // Rounded up to 128 bytes and then to the whole sectors the command counts in.
        const uint32_t dwRounded = RoundUp(RoundUp(dwRemainder, 128), kSector);
        // 100 bytes become 128 and then 512, so one sector is sent. As 128 divides 512, the second
        // rounding alone decides the count.
        i32RetVal = SendLegacy(block(dwRounded / kSector).Data(), kDirOut, nullptr, 0);
        if (i32RetVal == 0 && progress.HasCallback())
            i32RetVal = progress.Advance();
    }
    return i32RetVal;
}

// Loads the whole file into memory and sends it in chunks of 128 sectors, without a progress
// callback.
int32_t C_USBWriter::USB_WriteFile(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwAddress, uint8_t byByte6,
                                   const char* pszFilePath) {
    Log("=> C_USBWriter::USB_WriteFile(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwAddress = 0x%08X, byByte6 = %u, "
        "pszFilePath = %s",
        byOpcode, bySubCode, dwAddress, byByte6, LogText(pszFilePath));
    // Stays the result for a null path, an unreadable or empty file and one too large for a 32-bit
    // size; only a transfer that was started replaces it.
    int32_t i32RetVal = device::kLegacyFileFailed;
    if (pszFilePath != nullptr) {
        std::vector<uint8_t> data;
        if (platform::ReadBinaryFile(pszFilePath, data) == platform::ReadStatus::Ok && !data.empty() &&
            data.size() <= 0xFFFFFFFFu) {
            i32RetVal = USB_WriteData(byOpcode, bySubCode, data.data(), static_cast<uint32_t>(data.size()),
                                      dwAddress, byByte6, 128, false, false, 0, nullptr);
        }
    }
    Log("<= C_USBWriter::USB_WriteFile(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_ReadToFile(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwAddress, uint8_t byByte6,
                                    uint32_t dwSize, const char* pszFilePath, I_ProgressCallback* pProgress,
                                    bool bBlankCheck) {
    Log("=> C_USBWriter::USB_ReadToFile(), byOpcode = 0x%02X, bySubCode = 0x%02X, dwAddress = 0x%08X, byByte6 = %u, "
        "dwSize = %u, pszFilePath = %s, bBlankCheck = %d",
        byOpcode, bySubCode, dwAddress, byByte6, dwSize, LogText(pszFilePath), bBlankCheck ? 1 : 0);
    int32_t i32RetVal = device::kLegacyFileFailed;
    // Declared after i32RetVal already holds the file failure, so the early returns below log that
    // code without assigning it again.
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_ReadToFile(), i32RetVal = %d", i32RetVal); });
    if (pszFilePath == nullptr || *pszFilePath == '\0')
        return i32RetVal;
    // The data go through the safe save, which replaces the target only after a whole read: a
    // failed read leaves no file claiming to hold the data, and an older file stays. It is opened
    // before the read, so that a file that cannot be saved costs no read.
    platform::SafeSave save(pszFilePath);
    if (!save.Ok()) {
        Log("**** FAIL: %s ****", platform::SaveFailureText(pszFilePath, save.Failure(), save.Error()).c_str());
        return i32RetVal;
    }
    // The whole range is held in memory until the read is complete. With dwSize 0 USB_ReadData
    // returns kLegacyNoTransfer, so no empty file is committed.
    std::vector<uint8_t> buffer(dwSize, 0);
    i32RetVal = USB_ReadData(byOpcode, bySubCode, buffer.data(), dwSize, dwAddress, byByte6, 128, pProgress,
                             bBlankCheck);
    // Commit is tried only after a successful write, and neither runs after a failed read, a
    // failed blank check or a nonzero callback answer. In those cases the code from USB_ReadData
    // is returned.
    if (i32RetVal == 0 && !(save.Write(buffer.data(), buffer.size()) && save.Commit())) {
        Log("**** FAIL: %s ****", platform::SaveFailureText(pszFilePath, save.Failure(), save.Error()).c_str());
        i32RetVal = device::kLegacyFileFailed;
    }
    return i32RetVal;
}

// Blank means 0xFF in every byte. Stops at the first other byte, so at most one error is reported
// per call; a length of 0 counts as blank.
bool C_USBWriter::CheckBlankBuffer(const uint8_t* pData, uint32_t dwLength, uint32_t dwStartAddress,
                                   I_ProgressCallback* pProgress) {
    for (uint32_t i = 0; i < dwLength; ++i) {
        if (pData[i] != 0xFF) {
            if (pProgress) {
                tagProgressErrorInfo info;
                info.dwKind = 1;
                // The position in the buffer is added to the address of its first byte: with a
                // start of 0x10000 and a 0x7F at index 5, the report names 0x10005, actual 0x7F,
                // expected 0xFF.
                info.dwAddress = dwStartAddress + i;
                info.byActual = pData[i];
                info.byExpected = 0xFF;
                // The structure lives on this stack frame, so the callback must copy what it wants
                // to keep.
                pProgress->ReportError(&info);
            }
            return false;
        }
    }
    return true;
}

// The caller's buffer must have room for kBoardRecordLength bytes; there is no size parameter to
// check. A null pointer is refused before anything is sent.
int32_t C_USBWriter::ReadBoardRecord(uint8_t* pBuffer) {
    Log("=> C_USBWriter::ReadBoardRecord()");
    int32_t i32RetVal = static_cast<int32_t>(device::kMsInvalidParameter);
    if (pBuffer != nullptr) {
        VendorCDB cdb(kOpLegacy, kSubBoardRecord);
        // The block states the record length in byte 10, in addition to the transfer length given
        // to SendLegacy, so the two must stay equal.
        cdb.SetU8(10, static_cast<uint8_t>(kBoardRecordLength));
        i32RetVal = SendLegacy(cdb.Data(), kDirIn, pBuffer, kBoardRecordLength);
    }
    Log("<= C_USBWriter::ReadBoardRecord(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::SendTwoByteCommand(uint8_t byFirst, uint8_t bySecond) {
    Log("=> C_USBWriter::SendTwoByteCommand(), byFirst = 0x%02X, bySecond = 0x%02X", byFirst, bySecond);
    VendorCDB cdb(kOpLegacy, kSubTwoByte);
    // The two values go in bytes 2 and 3 as they are, without a range check.
    cdb.SetU8(2, byFirst);
    cdb.SetU8(3, bySecond);
    const int32_t i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
    Log("<= C_USBWriter::SendTwoByteCommand(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::SendParameterCommand(uint8_t byOpcode, uint8_t bySubCode, const uint8_t* pParameters) {
    Log("=> C_USBWriter::SendParameterCommand(), byOpcode = 0x%02X, bySubCode = 0x%02X", byOpcode, bySubCode);
    int32_t i32RetVal = static_cast<int32_t>(device::kMsInvalidParameter);
    if (pParameters != nullptr) {
        VendorCDB cdb(byOpcode, bySubCode);
        // Copies the parameters unchanged to the bytes from 2 on. The array must hold
        // kParameterBytes entries, as only null is checked.
        for (size_t i = 0; i < kParameterBytes; ++i) {
            cdb.SetU8(2 + i, pParameters[i]);
        }
        i32RetVal = SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
        // Paused after success and failure alike, but not when null was refused, since then no
        // command was sent.
        platform::Sleep(kParameterCommandPause);
    }
    Log("<= C_USBWriter::SendParameterCommand(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Common part of the F5 and F6 commands. The start sector fills bytes 3-5 and the count follows
// directly in 6-9, so the start is limited to 24 bits while the count may use 32.
int32_t C_USBWriter::SectorRangeCommand(uint8_t bySubCode, uint32_t dwStartSector, uint32_t dwSectors) {
    VendorCDB cdb(kOpLegacy, bySubCode);
    Put24(cdb, 3, dwStartSector);
    cdb.SetU32(6, dwSectors);
    return SendLegacy(cdb.Data(), kDirOut, nullptr, 0);
}

// Both values are in sectors and sent unchecked, so a caller with byte positions has to divide by
// 512 first.
int32_t C_USBWriter::SectorRangeCommandF5(uint32_t dwStartSector, uint32_t dwSectors) {
    Log("=> C_USBWriter::SectorRangeCommandF5(), dwStartSector = %u, dwSectors = %u", dwStartSector,
        dwSectors);
    const int32_t i32RetVal = SectorRangeCommand(kSubSectorRangeF5, dwStartSector, dwSectors);
    Log("<= C_USBWriter::SectorRangeCommandF5(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Same block layout as the F5 command; only the sub code differs, so a change to
// SectorRangeCommand affects both.
int32_t C_USBWriter::SectorRangeCommandF6(uint32_t dwStartSector, uint32_t dwSectors) {
    Log("=> C_USBWriter::SectorRangeCommandF6(), dwStartSector = %u, dwSectors = %u", dwStartSector,
        dwSectors);
    const int32_t i32RetVal = SectorRangeCommand(kSubSectorRangeF6, dwStartSector, dwSectors);
    Log("<= C_USBWriter::SectorRangeCommandF6(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}
