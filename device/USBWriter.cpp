/*
 * Drives a writer over USB with vendor command blocks: memory transfers, erase, jump, reset, boot
 * writes and the on-line process. A command typically opens the writer by serial number on the
 * inner agent, fills a VendorCDB and passes it to CmdPassThrough, the one place that retries. The
 * built-in plain commands use opcode 0xFF and are done when the block is answered; long operations
 * use opcode 0xF8 and go through start, poll and finish steps whose replies echo the step number.
 * Data travel in buffers padded with 0xFF to whole sectors.
 */
#include "device/USBWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/DFUOnlineStatusTable.h"
#include "device/DeviceLog.h"
#include "device/OpenedDevice.h"
#include "device/ResultCodes.h"
#include "device/VendorCDB.h"
#include "foundation/common/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/base/ByteOrder.h"

using device::Log;
using device::LogText;

namespace {

// Command blocks of the current writers.
constexpr uint8_t kOpMemory = 0xFF;
constexpr uint8_t kSubRead = 0x28;
constexpr uint8_t kSubWrite = 0x2A;
constexpr uint8_t kSubBlockErase = 0x20;
constexpr uint8_t kSubJump = 0xFF;
constexpr uint8_t kSubReset = 0xFE;
constexpr uint8_t kSubBootHeaderParsing = 0x51;

// Parameter offsets inside the block.
constexpr size_t kAtAddress = 2;           // u32
constexpr size_t kAtMemoryType = 6;        // u8
constexpr size_t kAtSectorCount = 7;       // u16
constexpr size_t kAtSectorCountLong = 10;  // u32 (write: unrounded length in sectors)

// The reset's fixed retry parameters.
constexpr uint32_t kResetTimeOut = 3;
// Counts tries, not repeats: at most three sends, with sleeps of 250 and 500 between them.
constexpr uint16_t kResetRetryTimes = 3;
constexpr uint16_t kResetRetrySleep = 250;

constexpr uint32_t kPassThroughFlag = 1;

// Stepped long operations: opcode 0xF8 with the step number in byte 6.
constexpr uint8_t kOpStepped = 0xF8;
constexpr uint8_t kSubChipErase = 0x18;
constexpr uint8_t kSubBootHeaderData = 0x10;
constexpr uint8_t kSubBootHeaderStatus = 0x11;
constexpr uint8_t kSubBootLoaderData = 0x12;
constexpr uint8_t kSubBootLoaderStatus = 0x13;
constexpr uint8_t kSubOnlineProcess = 0x33;
// The same byte holds the memory type in the 0xFF blocks; the stepped blocks carry no memory type,
// so the two uses do not meet.
constexpr size_t kAtStep = 6;
constexpr uint8_t kStepStart = 1;
constexpr uint8_t kStepPoll = 2;
constexpr uint8_t kStepFinish = 3;

// Step reply fields (little-endian u16). Chip erase and the boot writes use the first 8 bytes, the
// on-line process the first 16.
constexpr size_t kReplyCount = 0;       // start: polls to expect; on-line: status / result index
constexpr size_t kReplyPollTime = 2;    // start: milliseconds one poll may take
constexpr size_t kReplyPause = 4;       // on-line start: pause between polls; poll: the done mark
constexpr size_t kReplyEcho = 6;        // the step number echoed
constexpr size_t kReplyFirstPause = 8;  // on-line start: pause before the first poll
constexpr uint16_t kDoneMark = 0xE0E0;

using StepReply = std::array<uint8_t, 512>;  // every step reads a whole sector

uint16_t ReplyU16(const StepReply& reply, size_t offset) {
    return base::LoadLe16(reply.data() + offset);
}

// Poll time-out in whole seconds, rounded up.
uint32_t PollTimeOut(const StepReply& reply) {
    // For example 2500 ms gives (2500 + 999) / 1000 = 3 seconds and 1 ms gives 1; an announced 0
    // stays 0.
    return (uint32_t{ReplyU16(reply, kReplyPollTime)} + 999) / 1000;
}

constexpr uint64_t RoundUp(uint64_t value, uint64_t unit) {
    // With a unit of 512, 1000 becomes 1024, 1024 stays and 0 stays 0. The 64-bit arithmetic lets
    // a 32-bit length near its maximum round up without wrapping.
    return (value + unit - 1) / unit * unit;
}

// Reads and writes of 64 KB or more go in whole 64 KB pieces; shorter ones in whole sectors.
constexpr uint64_t RoundedTransferLength(uint32_t dwLength) {
    // 1000 bytes become 1024, and 70000 become 131072, which is two pieces. 65100 bytes round by
    // sectors to exactly 65536, which TransferPieces then sends as one piece.
    return dwLength >= C_USBWriter::kPieceSize ? RoundUp(dwLength, C_USBWriter::kPieceSize)
                                               : RoundUp(dwLength, C_USBWriter::kSectorSize);
}

// How far the address moves from one 64 KB piece to the next. The register space and the flash
// are addressed in bytes; there a step of 128 would land inside the piece just sent.
constexpr uint32_t PieceAddressStep(int32_t i32MemoryType) {
    // From address 0x1000 the second piece goes to 0x11000 in the byte-addressed spaces and to
    // 0x1080 in the others, where one address unit is a sector.
    return i32MemoryType == C_USBWriter::kMemoryRegisters || i32MemoryType == C_USBWriter::kMemoryFlashBytes
               ? C_USBWriter::kPieceSize
               : C_USBWriter::kPieceSectors;
}

// Sends one step of a stepped block, reading the reply into a zeroed sector so that a short reply
// cannot pass for the fields of an earlier one.
int32_t SendStep(C_USBWriter& writer, VendorCDB cdb, uint8_t byStep, StepReply& reply, uint32_t dwTimeOut,
                 uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    // The block is taken by value, so writing the step number leaves the caller's copy ready for
    // the next step.
    cdb.SetU8(kAtStep, byStep);
    reply.fill(0);
    return writer.CmdPassThrough(cdb.Data(), false, reply.data(), static_cast<int32_t>(reply.size()),
                                 dwTimeOut, wRetryTimes, wRetrySleepTime);
}

// Tells whether a reply belongs to the step just sent. SendStep zeroes the buffer and the step
// numbers start at 1, so a reply too short to reach the echo field fails here as well.
bool EchoIs(const StepReply& reply, uint8_t byStep) {
    const uint16_t wEcho = ReplyU16(reply, kReplyEcho);
    if (wEcho == byStep)
        return true;
    Log("C_USBWriter: step %u answered with step echo %u", byStep, wEcho);
    return false;
}

// Start, at most the announced number of polls (fewer when the writer reports done), finish.
int32_t RunSteps(C_USBWriter& writer, const VendorCDB& cdb, uint32_t dwTimeOut, uint16_t wRetryTimes,
                 uint16_t wRetrySleepTime) {
    StepReply reply;
    int32_t i32RetVal = SendStep(writer, cdb, kStepStart, reply, dwTimeOut, wRetryTimes, wRetrySleepTime);
    if (i32RetVal != 0)
        return i32RetVal;
    if (!EchoIs(reply, kStepStart))
        return device::kStepProtocolError;
    // Both values are taken now because the polls reuse the reply buffer. An announced count of 0
    // skips the polling and goes straight to the finish step.
    const uint16_t wPolls = ReplyU16(reply, kReplyCount);
    const uint32_t dwPollTimeOut = PollTimeOut(reply);
    // No pause is made between polls here: a poll itself may take the announced time, and its
    // time-out is derived from that.
    for (uint32_t n = 0; n < wPolls; ++n) {
        i32RetVal = SendStep(writer, cdb, kStepPoll, reply, dwPollTimeOut, wRetryTimes, wRetrySleepTime);
        if (i32RetVal != 0)
            return i32RetVal;
        if (!EchoIs(reply, kStepPoll))
            return device::kStepProtocolError;
        if (ReplyU16(reply, kReplyPause) == kDoneMark)
            break;
    }
    // Without a done mark the finish step goes out all the same; the writer answers for the outcome.
    i32RetVal = SendStep(writer, cdb, kStepFinish, reply, dwTimeOut, wRetryTimes, wRetrySleepTime);
    if (i32RetVal != 0)
        return i32RetVal;
    return EchoIs(reply, kStepFinish) ? 0 : device::kStepProtocolError;
}

// Progress of the on-line process: each new status text starts the next share of the bar, and
// while a text stays the position creeps up by one every few polls without reaching the next share.
class OnlineProgress {
public:
    // dwPollsPerStep is a divisor in Poll and must not be 0; RunOnlineProcess passes at least 1
    // for it and for the wrap limit. The share is in percent.
    OnlineProgress(I_ProgressCallback* pCallback, int32_t i32Share, uint32_t dwPollsPerStep,
                   uint32_t dwWrapAfter)
        : m_pCallback(pCallback),
          m_i32Share(i32Share),
          m_dwPollsPerStep(dwPollsPerStep),
          m_dwWrapAfter(dwWrapAfter) {}

    // One poll's status record; null for a status without a record, which keeps the last text.
    void Poll(const device::DFU_ONLINE_STATUS_RECORD* pRecord) {
        if (!m_pCallback)
            return;
        const char* pszText = pRecord ? pRecord->szText : m_pszText;
        if (!pszText)
            return;  // nothing to show yet
        if (!m_pszText || std::strcmp(pszText, m_pszText) != 0) {
            // With a share of 20 the first text starts at 0, the second at 20 and the third at 40,
            // even if the bar had only crept to 7 within the share before.
            m_i32Base = m_pszText ? m_i32Base + m_i32Share : 0;
            m_pszText = pszText;
            m_i32Percent = m_i32Base;
            m_dwPolls = 1;
        } else {
            // The counter restarts at 1 after the wrap limit. With a share of 20, 3 polls per step
            // and a limit of 59, the bar advances at counts 3, 6 and so on up to 57, which is 19
            // steps and brings it from 0 just to 19.
            m_dwPolls = m_dwPolls >= m_dwWrapAfter ? 1 : m_dwPolls + 1;
            if (m_dwPolls % m_dwPollsPerStep == 0) {
                // The share's end is checked before the wrap at 100, so the last share stops at 99
                // instead of dropping back to 0.
                int32_t i32Next = m_i32Percent + 1;
                if (i32Next >= m_i32Base + m_i32Share)
                    i32Next = m_i32Percent;
                m_i32Percent = i32Next % 100;
            }
        }
        m_pCallback->SetProgressText(pszText);
        m_pCallback->SetProgressPos(m_i32Percent);
    }

private:
    I_ProgressCallback* m_pCallback;
    int32_t m_i32Share;
    uint32_t m_dwPollsPerStep;
    uint32_t m_dwWrapAfter;
    // Points at a record's text without copying it, so the status records must outlive this
    // object. Null until the first status with a record.
    const char* m_pszText = nullptr;
    // Start of the current share; m_i32Percent stays below this value plus the share.
    int32_t m_i32Base = 0;
    int32_t m_i32Percent = 0;
    uint32_t m_dwPolls = 0;
};

// The most the on-line process waits for its done mark, in milliseconds: the writer's poll count
// only says how many polls to expect, and polling otherwise goes on until the mark comes.
uint64_t OnlineDeadlineMilliseconds() {
    const std::string value = platform::GetSetting(
        C_USBWriter::kOnlineDeadlineSetting, std::to_string(C_USBWriter::kOnlineDeadlineDefaultSeconds));
    uint32_t dwSeconds = foundation::StringToUInt(value.c_str());
    // A setting that converts to 0 falls back to the default, so it cannot turn the deadline into
    // an immediate failure.
    if (dwSeconds == 0)
        dwSeconds = C_USBWriter::kOnlineDeadlineDefaultSeconds;
    // Widened before multiplying: 32 bits would overflow from 4294968 seconds on.
    return uint64_t{dwSeconds} * 1000;
}

// Runs start, polls and finish like RunSteps, but the done mark or the deadline ends the polling
// instead of the announced count, and the finish reply carries a result index that is translated
// to a code. Errors from CmdPassThrough are returned as they come; a wrong echo or a missed
// deadline gives kOnlineProcessFailed. The writer must already be open.
int32_t RunOnlineProcess(C_USBWriter& writer, int32_t i32DoActionCount, uint32_t dwTimeOut,
                         uint16_t wRetryTimes, uint16_t wRetrySleepTime, I_ProgressCallback* pProgress) {
    constexpr int32_t kFailed = device::kOnlineProcessFailed;
    // Each action's share of the bar, and the idle polls per percent; both at least 1 whatever
    // the action count and poll count.
    const int64_t i64Shares = int64_t{i32DoActionCount} + 1;
    // Four actions make five shares of 100 / 5 = 20 percent. 200 actions would give 100 / 201 = 0,
    // raised to 1, and a negative count such as -1 takes the other branch and also yields 1. The
    // 64-bit sum keeps the largest int32_t from overflowing.
    const int32_t i32Share = i64Shares >= 1 ? static_cast<int32_t>(std::max<int64_t>(1, 100 / i64Shares)) : 1;

    const VendorCDB cdb(kOpStepped, kSubOnlineProcess);
    StepReply reply;
    int32_t i32RetVal = SendStep(writer, cdb, kStepStart, reply, dwTimeOut, wRetryTimes, wRetrySleepTime);
    if (i32RetVal != 0)
        return i32RetVal;
    if (!EchoIs(reply, kStepStart))
        return kFailed;
    const uint16_t wPolls = ReplyU16(reply, kReplyCount);
    const uint32_t dwPollTimeOut = PollTimeOut(reply);
    // Saved before the first poll overwrites the buffer; in the poll replies the same offset holds
    // the done mark.
    const uint16_t wPause = ReplyU16(reply, kReplyPause);
    const uint16_t wFirstPause = ReplyU16(reply, kReplyFirstPause);
    // 60 expected polls and a share of 20 give one percent per 3 polls; 10 polls would give 0 and
    // are raised to 1.
    const uint32_t dwPollsPerStep = std::max<uint32_t>(1, wPolls / static_cast<uint32_t>(i32Share));
    if (wFirstPause != 0)
        platform::Sleep(wFirstPause);

    if (wPolls > 0) {
        // The lower limit of 1 covers an announced count of 1, where wPolls - 1u is 0.
        OnlineProgress progress(pProgress, i32Share, dwPollsPerStep, std::max<uint32_t>(1, wPolls - 1u));
        const uint64_t qwDeadline = OnlineDeadlineMilliseconds();
        // The clock starts after the first pause, so that pause does not use up the deadline; the
        // pauses between polls do.
        uint32_t dwLastTick = platform::GetClock().TickCount();
        uint64_t qwElapsed = 0;
        for (;;) {
            i32RetVal = SendStep(writer, cdb, kStepPoll, reply, dwPollTimeOut, wRetryTimes, wRetrySleepTime);
            if (i32RetVal != 0)
                return i32RetVal;
            if (!EchoIs(reply, kStepPoll))
                return kFailed;
            // A poll's status is looked up by the first byte of the field, in the status table;
            // the finish reply uses the full 16-bit value and the error table.
            progress.Poll(device::FindDFUOnlineStatus(reply[kReplyCount], false));
            if (wPause != 0)
                platform::Sleep(wPause);
            if (ReplyU16(reply, kReplyPause) == kDoneMark)
                break;
            // The poll count starts over after each round, so only the done mark ends the
            // polling; a count of 1 means exactly one poll.
            if (wPolls == 1)
                break;
            // Adding up the differences per round, instead of comparing with a start tick, lets
            // the deadline exceed the range of the 32-bit counter. From 0xFFFFFF00 to 0x00000100
            // the unsigned difference is 0x200, that is 512 ms.
            const uint32_t dwTick = platform::GetClock().TickCount();
            qwElapsed += dwTick - dwLastTick;  // unsigned: safe across the 32-bit wrap
            dwLastTick = dwTick;
            // Reached only after a poll without the done mark, so a late mark still ends the
            // polling normally, and a long poll can overrun the limit. Giving up returns without
            // sending the finish step.
            if (qwElapsed >= qwDeadline) {
                Log("C_USBWriter: on-line process not done after %llu ms",
                    static_cast<unsigned long long>(qwElapsed));
                return kFailed;
            }
        }
    }

    i32RetVal = SendStep(writer, cdb, kStepFinish, reply, dwPollTimeOut, wRetryTimes, wRetrySleepTime);
    if (i32RetVal != 0)
        return i32RetVal;
    if (!EchoIs(reply, kStepFinish))
        return kFailed;
    const uint16_t wResult = ReplyU16(reply, kReplyCount);
    const device::DFU_ONLINE_STATUS_RECORD* pRecord = device::FindDFUOnlineStatus(wResult, true);
    Log("C_USBWriter: on-line process result index %u", wResult);
    // An index without a record gives kOnlineUnknownError. That code must stay non-zero, since the
    // branch below reads pRecord whenever dwCode is 0.
    const uint32_t dwCode = pRecord ? pRecord->dwCode : device::kOnlineUnknownError;
    // A failure leaves the text and position of the last poll on display.
    if (dwCode == 0 && pProgress) {
        pProgress->SetProgressText(pRecord->szText);
        pProgress->SetProgressPos(100);
    }
    return static_cast<int32_t>(dwCode);
}

}  // namespace

// The base part gets a null pointer; the commands here work on a separate agent, m_pInnerAgent,
// which this object creates and owns.
C_USBWriter::C_USBWriter()
    : C_MassStorageDeviceAgentEx(nullptr),
      m_szDeviceString{},
      m_abBlankBlock{},
      m_dwICIndex(0),
      m_dwReserved(0) {
    std::memset(m_abBlankBlock, 0xFF, sizeof(m_abBlankBlock));
    device::Logger();  // makes the process-wide log under this layer's name when nobody has yet
    m_pInnerAgent = std::make_unique<C_MassStorageDeviceAgentEx>();
}

C_USBWriter::~C_USBWriter() = default;

int32_t C_USBWriter::SetFusewrightVidPid() {
    Log("=> C_USBWriter::SetFusewrightVidPid()");
    m_pInnerAgent->SetVendorProduct("QUORVAN", "USB-MSDC_DISK_A");
    Log("<= C_USBWriter::SetFusewrightVidPid(), i32RetVal = 0x%08X", 0);
    return 0;
}

// Searches anew on each call. A failed refresh gives 0, so the caller cannot tell it from a search
// that found no writer.
int32_t C_USBWriter::GetFusewrightDeviceCount() {
    Log("=> C_USBWriter::GetFusewrightDeviceCount()");
    int32_t i32DeviceCount = 0;
    if (m_pInnerAgent->Refresh(1, 1, 0))
        i32DeviceCount = m_pInnerAgent->GetDeviceCount();
    Log("<= C_USBWriter::GetFusewrightDeviceCount(), i32DeviceCount = %d", i32DeviceCount);
    return i32DeviceCount;
}

// Goes from index to serial number to device information on the inner agent. An index without a
// serial number gives null.
I_QVUsbDeviceInfo* C_USBWriter::USB_GetFusewrightDeviceInfo(int32_t i32DeviceIndex) {
    Log("=> C_USBWriter::USB_GetFusewrightDeviceInfo(), i32DeviceIndex = %d", i32DeviceIndex);
    I_QVUsbDeviceInfo* pInfo = nullptr;
    if (const char* pszSerial = m_pInnerAgent->GetDeviceSerial(i32DeviceIndex))
        pInfo = m_pInnerAgent->GetDeviceInfo(pszSerial);
    Log("<= C_USBWriter::USB_GetFusewrightDeviceInfo(), pInfo = %p", static_cast<void*>(pInfo));
    return pInfo;
}

// Sends an already rounded length as one command or as consecutive 64 KB pieces. The writer must
// be open, pWork must hold qwRounded bytes, and the length must be rounded as
// RoundedTransferLength does it, because the division into pieces drops any remainder.
int32_t C_USBWriter::TransferPieces(uint8_t bySubCode, int32_t i32MemoryType, uint32_t dwAddress,
                                    uint8_t* pWork, uint64_t qwRounded, uint32_t dwUnroundedSectors,
                                    uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    const bool bIsWrite = bySubCode == kSubWrite;
    auto makeBlock = [&](uint32_t dwPieceAddress, uint16_t wSectors) {
        VendorCDB cdb(kOpMemory, bySubCode);
        cdb.SetU32(kAtAddress, dwPieceAddress);
        cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
        cdb.SetU16(kAtSectorCount, wSectors);
        // The long count goes into write blocks only. It is the same total in every piece's block,
        // while the short count is that piece's own.
        if (bIsWrite)
            cdb.SetU32(kAtSectorCountLong, dwUnroundedSectors);
        return cdb;
    };

    // A zero length also comes here and is still sent, with a sector count and data size of 0.
    if (qwRounded < kPieceSize) {
        const VendorCDB cdb = makeBlock(dwAddress, static_cast<uint16_t>(qwRounded / kSectorSize));
        return CmdPassThrough(cdb.Data(), bIsWrite, pWork, static_cast<int32_t>(qwRounded), dwTimeOut,
                              wRetryTimes, wRetrySleepTime);
    }
    const uint64_t qwPieces = qwRounded / kPieceSize;
    const uint32_t dwStep = PieceAddressStep(i32MemoryType);
    for (uint64_t k = 0; k < qwPieces; ++k) {
        // Address and buffer move separately: the address by dwStep, in the memory's own unit, the
        // buffer by 65536 bytes.
        const auto dwPieceAddress = static_cast<uint32_t>(dwAddress + k * dwStep);
        const VendorCDB cdb = makeBlock(dwPieceAddress, static_cast<uint16_t>(kPieceSectors));
        const int32_t i32RetVal = CmdPassThrough(cdb.Data(), bIsWrite, pWork + k * kPieceSize, kPieceSize,
                                                 dwTimeOut, wRetryTimes, wRetrySleepTime);
        // The first failing piece ends the transfer; the pieces before it have already been
        // carried out and are not undone.
        if (i32RetVal != 0)
            return i32RetVal;
    }
    return 0;
}

int32_t C_USBWriter::USB_Fusewright_Read(const char* ptszSerialNo, int32_t i32MemoryType,
                                         uint32_t dwReadMemoryAddress, uint8_t* pBuffer, uint32_t dwReadLen,
                                         uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    return ReadMemory(ptszSerialNo, i32MemoryType, dwReadMemoryAddress, pBuffer, dwReadLen, nullptr,
                      dwTimeOut, wRetryTimes, wRetrySleepTime);
}

// Reads into pBuffer or, when pWork is given, into that vector alone. A caller's vector must
// already have the rounded length, because it is neither resized nor checked here; pBuffer may
// then be null.
int32_t C_USBWriter::ReadMemory(const char* ptszSerialNo, int32_t i32MemoryType, uint32_t dwReadMemoryAddress,
                                uint8_t* pBuffer, uint32_t dwReadLen, std::vector<uint8_t>* pWork,
                                uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_Read(), ptszSerialNo = %s, i32MemoryType = 0x%08X, dwReadMemoryAddress = 0x%08X, dwReadLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwReadMemoryAddress, dwReadLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    int32_t i32RetVal = 0;
    // The closure reads i32RetVal by reference on leaving, which is why the early returns assign
    // it first. Being declared before the device guard, it logs after the guard has closed the
    // writer.
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_Read(), i32RetVal = 0x%08X", i32RetVal); });
    if (dwReadLen != 0 && !pBuffer && !pWork)
        return i32RetVal = device::kInvalidArgument;
    const uint64_t qwRounded = RoundedTransferLength(dwReadLen);
    std::vector<uint8_t> own;
    if (pWork == nullptr) {
        own.assign(qwRounded, 0xFF);
        pWork = &own;
    }
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    i32RetVal = TransferPieces(kSubRead, i32MemoryType, dwReadMemoryAddress, pWork->data(), qwRounded, 0,
                               dwTimeOut, wRetryTimes, wRetrySleepTime);
    // Copied only after all pieces succeeded, so a failed read leaves pBuffer as it was; the
    // padding beyond dwReadLen stays behind.
    if (i32RetVal == 0 && dwReadLen != 0 && pWork == &own)
        std::memcpy(pBuffer, own.data(), dwReadLen);
    return i32RetVal;
}

// Writes the data padded with 0xFF and, on request, reads the range back and compares. The padding
// is sent too: a 1000-byte write also covers the 24 bytes behind it.
int32_t C_USBWriter::USB_Fusewright_Write(const char* ptszSerialNo, int32_t i32MemoryType,
                                          uint32_t dwWriteMemoryAddress, const uint8_t* pBuffer,
                                          uint32_t dwWriteLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                          uint16_t wRetrySleepTime, bool bIsVerify) {
    Log("=> C_USBWriter::USB_Fusewright_Write(), ptszSerialNo = %s, i32MemoryType = 0x%08X, dwWriteMemoryAddress = 0x%08X, dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X, bIsVerify = %d",
        LogText(ptszSerialNo), i32MemoryType, dwWriteMemoryAddress, dwWriteLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime, bIsVerify ? 1 : 0);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_Write(), i32RetVal = 0x%08X", i32RetVal); });
    if (dwWriteLen != 0 && !pBuffer)
        return i32RetVal = device::kInvalidArgument;
    const uint64_t qwRounded = RoundedTransferLength(dwWriteLen);
    // The data, then 0xFF to the rounded length: each byte is written once.
    std::vector<uint8_t> work;
    // Reserving the rounded size up front keeps resize from moving the data to a larger block.
    work.reserve(qwRounded);
    if (dwWriteLen != 0)
        work.assign(pBuffer, pBuffer + dwWriteLen);
    work.resize(qwRounded, 0xFF);
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    // The long count is rounded down while the short one is rounded up: 1000 bytes give 1000 / 512
    // = 1 here and 2 in the block's u16.
    i32RetVal = TransferPieces(kSubWrite, i32MemoryType, dwWriteMemoryAddress, work.data(), qwRounded,
                               dwWriteLen / kSectorSize, dwTimeOut, wRetryTimes, wRetrySleepTime);
    opened.Close();  // the read-back opens the writer again
    if (i32RetVal == 0 && bIsVerify) {
        // Read back the whole padded length: the fill bytes must have arrived too.
        std::vector<uint8_t> readBack(qwRounded, 0xFF);
        // Rounding qwRounded again changes nothing, as it is a multiple of 512 below 64 KB and of
        // 65536 from there on. ReadMemory therefore computes the same length and fills readBack
        // exactly.
        i32RetVal =
            ReadMemory(ptszSerialNo, i32MemoryType, dwWriteMemoryAddress, nullptr,
                       static_cast<uint32_t>(qwRounded), &readBack, dwTimeOut, wRetryTimes, wRetrySleepTime);
        // A failed read-back keeps its own code; kVerifyFailed means the data came back but
        // differ.
        if (i32RetVal == 0 && readBack != work)
            i32RetVal = device::kVerifyFailed;
    }
    return i32RetVal;
}

// The block carries an address and a memory type but no length, so how much is erased is up to the
// writer.
int32_t C_USBWriter::USB_Fusewright_BlockErase(const char* ptszSerialNo, int32_t i32MemoryType,
                                               uint32_t dwBlockAddress, uint32_t dwTimeOut,
                                               uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_BlockErase(), ptszSerialNo = %s, i32MemoryType = 0x%08X, dwBlockAddress = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwBlockAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_BlockErase(), i32RetVal = 0x%08X", i32RetVal); });
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    VendorCDB cdb(kOpMemory, kSubBlockErase);
    cdb.SetU32(kAtAddress, dwBlockAddress);
    cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
    i32RetVal = CmdPassThrough(cdb.Data(), true, nullptr, 0, dwTimeOut, wRetryTimes, wRetrySleepTime);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_Jump(const char* ptszSerialNo, uint32_t dwJumpAddress, uint32_t dwTimeOut,
                                         uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_Jump(), ptszSerialNo = %s, dwJumpAddress = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwJumpAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_Jump(), i32RetVal = 0x%08X", i32RetVal); });
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    // Only the address is filled in; a jump passes no memory type and no data.
    VendorCDB cdb(kOpMemory, kSubJump);
    cdb.SetU32(kAtAddress, dwJumpAddress);
    i32RetVal = CmdPassThrough(cdb.Data(), true, nullptr, 0, dwTimeOut, wRetryTimes, wRetrySleepTime);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_DeviceReset(const char* ptszSerialNo) {
    Log("=> C_USBWriter::USB_Fusewright_DeviceReset(), ptszSerialNo = %s", LogText(ptszSerialNo));
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_DeviceReset(), i32RetVal = 0x%08X", i32RetVal); });
    // The writer restarts and may drop the command's answer, so the answer does not count and the
    // device is left open: no opened-device guard here.
    if (!m_pInnerAgent->OpenDevice(ptszSerialNo))
        return i32RetVal = device::kNoSuchDevice;
    const VendorCDB cdb(kOpMemory, kSubReset);
    // The command's code goes to the log alone, and a return of 0 says only that the writer could
    // be opened.
    const int32_t i32CmdRetVal =
        CmdPassThrough(cdb.Data(), false, nullptr, 0, kResetTimeOut, kResetRetryTimes, kResetRetrySleep);
    Log("C_USBWriter::USB_Fusewright_DeviceReset(), reset command = 0x%08X", i32CmdRetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_BootHeaderParsing(const char* ptszSerialNo, int32_t i32MemoryType,
                                                      uint32_t dwMemoryAddress, const uint8_t* pBuffer,
                                                      uint32_t dwDataLen, uint32_t dwTimeOut,
                                                      uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_BootHeaderParsing(), ptszSerialNo = %s, i32MemoryType = 0x%08X, dwMemoryAddress = 0x%08X, dwDataLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwMemoryAddress, dwDataLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_BootHeaderParsing(), i32RetVal = 0x%08X", i32RetVal); });
    if (dwDataLen != 0 && !pBuffer)
        return i32RetVal = device::kInvalidArgument;
    // Sent as one command however long the data are, not in 64 KB pieces, and both count fields
    // take the rounded-up count: 1000 bytes give 2 in each.
    const uint64_t qwRounded = RoundUp(dwDataLen, kSectorSize);
    const auto dwSectors = static_cast<uint32_t>(qwRounded / kSectorSize);
    std::vector<uint8_t> work(qwRounded, 0xFF);
    if (dwDataLen != 0)
        std::memcpy(work.data(), pBuffer, dwDataLen);
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    VendorCDB cdb(kOpMemory, kSubBootHeaderParsing);
    cdb.SetU32(kAtAddress, dwMemoryAddress);
    cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
    cdb.SetU16(kAtSectorCount, static_cast<uint16_t>(dwSectors));
    cdb.SetU32(kAtSectorCountLong, dwSectors);
    i32RetVal = CmdPassThrough(cdb.Data(), true, work.data(), static_cast<int32_t>(qwRounded), dwTimeOut,
                               wRetryTimes, wRetrySleepTime);
    return i32RetVal;
}

// Both command bytes come from the caller, cut to their low 8 bits. The data direction is fixed:
// pBuffer only receives a reply and its contents are not sent.
int32_t C_USBWriter::USB_Fusewright_VendorCommand(const char* ptszSerialNo, int32_t i32MainCommandID,
                                                  int32_t i32SubCommandID, int32_t i32MemoryType,
                                                  uint32_t dwMemoryAddress, uint8_t* pBuffer, uint32_t dwLen,
                                                  uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                  uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_VendorCommand(), ptszSerialNo = %s, i32MainCommandID = 0x%08X, i32SubCommandID = 0x%08X, i32MemoryType = 0x%08X, dwMemoryAddress = 0x%08X, dwLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MainCommandID, i32SubCommandID, i32MemoryType, dwMemoryAddress, dwLen,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_VendorCommand(), i32RetVal = 0x%08X", i32RetVal); });
    // A reply with nowhere to go: refused before anything is sent.
    if (dwLen != 0 && !pBuffer)
        return i32RetVal = device::kInvalidArgument;
    const uint64_t qwRounded = RoundUp(dwLen, kSectorSize);
    std::vector<uint8_t> work(qwRounded, 0xFF);
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    VendorCDB cdb(static_cast<uint8_t>(i32MainCommandID), static_cast<uint8_t>(i32SubCommandID));
    cdb.SetU32(kAtAddress, dwMemoryAddress);
    cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
    cdb.SetU16(kAtSectorCount, static_cast<uint16_t>(qwRounded / kSectorSize));
    // With a length of 0 the command goes out without data: a null pointer and size 0.
    i32RetVal = CmdPassThrough(cdb.Data(), false, dwLen != 0 ? work.data() : nullptr,
                               static_cast<int32_t>(qwRounded), dwTimeOut, wRetryTimes, wRetrySleepTime);
    if (i32RetVal == 0 && dwLen != 0)
        std::memcpy(pBuffer, work.data(), dwLen);
    return i32RetVal;
}

// Expects an open writer on the inner agent and at least eight readable bytes at cdb, for the log.
// Returns 0 once a try succeeds, otherwise the last try's code. A repeat sends the complete block
// again, so a command whose answer was lost may be carried out twice.
int32_t C_USBWriter::CmdPassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                                    uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    // Only the first eight command bytes are logged, never the data.
    Log("=> C_USBWriter::CmdPassThrough(), cdb = %02X %02X %02X %02X %02X %02X %02X %02X, bIsWrite = %d, i32DataSize = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        cdb[0], cdb[1], cdb[2], cdb[3], cdb[4], cdb[5], cdb[6], cdb[7], bIsWrite ? 1 : 0, i32DataSize,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    // The wait grows by wRetrySleepTime per try: with 250 and four tries the sleeps are 250, 500
    // and 750.
    uint32_t dwDelay = 0;
    // wRetryTimes counts all tries, and 0 still gives one, because the check follows the send.
    for (int32_t n = 0;; ++n) {
        Log("Retry Count = %d", n);
        i32RetVal =
            m_pInnerAgent->PassThrough(cdb, bIsWrite, pData, i32DataSize, dwTimeOut, kPassThroughFlag);
        // A writer that is gone fails at once: further tries would only wait for it.
        if (i32RetVal == 0 || i32RetVal == device::kWriterGone || n + 1 >= wRetryTimes)
            break;
        dwDelay += wRetrySleepTime;
        if (wRetrySleepTime != 0)
            platform::Sleep(dwDelay);
    }
    Log("<= C_USBWriter::CmdPassThrough(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// No data command precedes the steps. dwTimeOut covers the start and finish steps; the polls use
// the time the writer announces.
int32_t C_USBWriter::USB_Fusewright_ChipErase(const char* ptszSerialNo, uint32_t dwTimeOut,
                                              uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_ChipErase(), ptszSerialNo = %s, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_ChipErase(), i32RetVal = 0x%08X", i32RetVal); });
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    i32RetVal =
        RunSteps(*this, VendorCDB(kOpStepped, kSubChipErase), dwTimeOut, wRetryTimes, wRetrySleepTime);
    return i32RetVal;
}

// Shared by the two boot writes: sends the data in one command, then runs the start, poll and
// finish steps under the status sub code on the same open writer. pszOperation serves only the
// log, but must stay valid until the return because the exit line reads it.
int32_t C_USBWriter::DataThenSteps(const char* pszOperation, uint8_t byDataSubCode, uint8_t byStatusSubCode,
                                   const char* ptszSerialNo, uint32_t dwStartAddress, const uint8_t* pBuffer,
                                   uint32_t dwWriteLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                   uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::%s(), ptszSerialNo = %s, dwStartAddress = 0x%08X, dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        pszOperation, LogText(ptszSerialNo), dwStartAddress, dwWriteLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::%s(), i32RetVal = 0x%08X", pszOperation, i32RetVal); });
    if (dwWriteLen != 0 && !pBuffer)
        return i32RetVal = device::kInvalidArgument;
    const uint64_t qwRounded = RoundUp(dwWriteLen, kSectorSize);
    const auto dwSectors = static_cast<uint32_t>(qwRounded / kSectorSize);
    std::vector<uint8_t> work(qwRounded, 0xFF);
    if (dwWriteLen != 0)
        std::memcpy(work.data(), pBuffer, dwWriteLen);
    // The data command and the status steps share one block: the address without its low byte, the
    // step byte 0 for the data, the rounded length in sectors twice.
    auto makeBlock = [&](uint8_t bySubCode) {
        VendorCDB cdb(kOpStepped, bySubCode);
        // For example 0x12345678 is sent as 0x12345600.
        cdb.SetU32(kAtAddress, dwStartAddress & 0xFFFFFF00u);
        cdb.SetU16(kAtSectorCount, static_cast<uint16_t>(dwSectors));
        cdb.SetU32(kAtSectorCountLong, dwSectors);
        return cdb;
    };
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    const VendorCDB data = makeBlock(byDataSubCode);
    i32RetVal = CmdPassThrough(data.Data(), true, work.data(), static_cast<int32_t>(qwRounded), dwTimeOut,
                               wRetryTimes, wRetrySleepTime);
    // The steps run only once the data were accepted; otherwise the data command's code is
    // returned.
    if (i32RetVal == 0)
        i32RetVal = RunSteps(*this, makeBlock(byStatusSubCode), dwTimeOut, wRetryTimes, wRetrySleepTime);
    return i32RetVal;
}

// Differs from the boot loader write only in the two sub codes and the logged name.
int32_t C_USBWriter::USB_Fusewright_BootHeaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                                    const uint8_t* pBuffer, uint32_t dwWriteLen,
                                                    uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                    uint16_t wRetrySleepTime) {
    return DataThenSteps("USB_Fusewright_BootHeaderWrite", kSubBootHeaderData, kSubBootHeaderStatus,
                         ptszSerialNo, dwStartAddress, pBuffer, dwWriteLen, dwTimeOut, wRetryTimes,
                         wRetrySleepTime);
}

int32_t C_USBWriter::USB_Fusewright_BootLoaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                                    const uint8_t* pBuffer, uint32_t dwWriteLen,
                                                    uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                    uint16_t wRetrySleepTime) {
    return DataThenSteps("USB_Fusewright_BootLoaderWrite", kSubBootLoaderData, kSubBootLoaderStatus,
                         ptszSerialNo, dwStartAddress, pBuffer, dwWriteLen, dwTimeOut, wRetryTimes,
                         wRetrySleepTime);
}

// Keeps the writer open for the whole process. pProgress may be null; the process then runs
// without a display.
int32_t C_USBWriter::USB_Fusewright_DFUOnlineProcess(const char* ptszSerialNo, int32_t i32DoActionCount,
                                                     uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                     uint16_t wRetrySleepTime,
                                                     I_ProgressCallback* pProgress) {
    Log("=> C_USBWriter::USB_Fusewright_DFUOnlineProcess(), ptszSerialNo = %s, i32DoActionCount = %d, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X, pProgress = %p",
        LogText(ptszSerialNo), i32DoActionCount, dwTimeOut, wRetryTimes, wRetrySleepTime,
        static_cast<void*>(pProgress));
    int32_t i32RetVal = 0;
    const device::ExitLog exitLog(
        [&] { Log("<= C_USBWriter::USB_Fusewright_DFUOnlineProcess(), i32RetVal = 0x%08X", i32RetVal); });
    device::OpenedDevice opened(*m_pInnerAgent, ptszSerialNo);
    if (!opened)
        return i32RetVal = device::kNoSuchDevice;
    i32RetVal = RunOnlineProcess(*this, i32DoActionCount, dwTimeOut, wRetryTimes, wRetrySleepTime, pProgress);
    return i32RetVal;
}

// A table lookup that needs no open writer. Both output pointers are optional and are left
// untouched when the index has no record, which the return value false reports.
bool C_USBWriter::GetDFUOnlineProcrssStatus(uint32_t dwStatusIndex, const char** ppszStatusText,
                                            uint32_t* pdwStatusCode, bool bUseErrorTable) {
    Log("=> C_USBWriter::GetDFUOnlineProcrssStatus(), dwStatusIndex = 0x%08X, bUseErrorTable = %d",
        dwStatusIndex, bUseErrorTable ? 1 : 0);
    const device::DFU_ONLINE_STATUS_RECORD* pRecord =
        device::FindDFUOnlineStatus(dwStatusIndex, bUseErrorTable);
    if (pRecord) {
        if (ppszStatusText)
            *ppszStatusText = pRecord->szText;
        if (pdwStatusCode)
            *pdwStatusCode = pRecord->dwCode;
    }
    Log("<= C_USBWriter::GetDFUOnlineProcrssStatus(), bRetVal = %d", pRecord ? 1 : 0);
    return pRecord != nullptr;
}
