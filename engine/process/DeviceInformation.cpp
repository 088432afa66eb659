/*
 * Turns the selected body and the agent's set-up into the fixed-layout records of a download
 * image, and turns those bytes back into records. One field walker per record pairs each field
 * with its byte offset, and Store and Load both run through it, so the written and the read layout
 * cannot drift apart. GenerateDeviceInformation fills a device parameter record from the body, the
 * agent and the writer's status block, stores it to bytes, and hands the resulting words to the
 * caller and to the agent. The body must be selected, with both its clocks non-zero, before that
 * call. Small helpers narrow, round or cut values to the width and the slots the record has.
 */
#include "engine/process/DeviceInformation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/base/DecimalText.h"
#include "engine/base/EngineLog.h"
#include "engine/base/RecordFields.h"
#include "engine/base/ResultCodes.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/base/ByteOrder.h"

namespace {

using device::ExitLog;

// Every field of the record with its offset, for reading and writing alike.
template <typename Record, typename Visit>
void ForEachField(Record& r, Visit visit) {
    // The visitor gets a byte offset and a reference to the field, const from Store and writable
    // from Load. Offsets are written out because the layout has gaps: byActionBits takes byte 4
    // and the next field starts at 8, so bytes 5 to 7 belong to no field.
    visit(0, r.dwProgramLimitCount);
    visit(4, r.byActionBits);
    visit(8, r.bySuperSpeedMode);
    visit(9, r.bySerialActualSize);
    visit(10, r.wCSVVersion);
    visit(12, r.dwCRCBlankCheckCheckSum);
    visit(16, r.szTextShow);
    visit(144, r.wADTrimValue);
    visit(146, r.wADTrimThreshold);
    visit(148, r.byVoltages);
    visit(156, r.byADTrimIndexes);
    visit(160, r.bySupportSpaceCheck);
    visit(161, r.byRWMHCLKDelayEnable);
    visit(163, r.bySerialLength);
    visit(164, r.dwSerialStartAddress);
    visit(168, r.dwSerialCount);
    visit(172, r.bySecurity);
    visit(176, r.szVersion);
    visit(192, r.byPageModeForce);
    visit(193, r.byCheckVirtualBodyID);
    visit(194, r.byDelayBeforeStopBit);
    visit(195, r.bySerialType);
    visit(196, r.dwOSCTrimFrequency);
    visit(200, r.byOSCTrimPositive);
    visit(201, r.byOSCTrimNegative);
    visit(202, r.wOTPLEDOn);
    visit(204, r.dwOTPLEDNumber);
    visit(208, r.dwMemorySize);
    visit(212, r.dwMemoryStartAddress);
    visit(216, r.wWriteEndMicroSecDelay);
    visit(218, r.byLowVDDVerify);
    visit(220, r.dwHardwareCheckSumCount);
    visit(224, r.dwHardwareCheckSumMask);
    visit(228, r.wADTrimIdealVDD);
    visit(230, r.byVerifyOptions);
    visit(231, r.byScribe2VerifyMode);
    // Eight bytes a slot, verify sum first. The last slot (i = 7) has its sums at 288 and 292 and
    // so ends at 296, where the next field begins; another slot would overlap it.
    for (uint32_t i = 0; i < engine::kHardwareCheckSumSlots; ++i) {
        visit(232 + 8 * i, r.HardwareCheckSums[i].dwVerify);
        visit(236 + 8 * i, r.HardwareCheckSums[i].dwBlank);
    }
    visit(296, r.byOSCTrimAlreadyCheckMode);
    visit(297, r.byOSCTrimAlreadyPermill);
    visit(298, r.wExtBridgeCheckBusy);
    visit(300, r.dwExtBridgeTimeout);
    visit(304, r.dwCRCBlank);
    visit(308, r.dwCRCBlankReserved);
    visit(312, r.dwCRCProgram);
    visit(316, r.dwCRCProgramReserved);
    visit(320, r.byRedoTimes);
    visit(322, r.wVDDChargeTime);
    visit(324, r.dwSupportType1);
    visit(328, r.dwSupportType2);
    visit(332, r.dwTargetIDMask);
    visit(336, r.dwHardwareChecksumLoopsetNum);
    visit(340, r.wModeLatchVdd);
    visit(342, r.wModeLatchVpp);
    visit(344, r.dwCRCProgramSecured);
    // Four bytes from 348 end at 352, which is kDownloadInfoSize. A field added after this one
    // needs a larger record size, or Store writes past the caller's buffer.
    visit(348, r.dwCRCProgramReservedSecured);
}

// The device parameter record's fields by byte offset (twice the word index).
template <typename Record, typename Visit>
void ForEachParameterField(Record& r, Visit visit) {
    visit(0, r.wFormat);
    visit(6, r.wVDDStepIndex);
    visit(8, r.wVPPStepIndex);
    visit(10, r.wNormalModeCode);
    visit(12, r.wClockDivider);
    visit(14, r.wWord7);
    visit(16, r.wPageMode);
    visit(18, r.wSectorSize);
    visit(40, r.wMCUSpecialMode);
    visit(42, r.wSPlusOTPMode);
    visit(44, r.wProgramWithVerify);
    visit(46, r.wReadOTPVPPOn);
    visit(48, r.wMemoryType);
    visit(50, r.wCheckIDExtra);
    visit(52, r.wCheckIDCount);
    visit(54, r.wProgramOTPCount);
    visit(56, r.wQuickBlankCheckCount);
    visit(58, r.wStandAloneNeedReadBeforeAction);
    visit(60, r.wProgramRangeCount);
    visit(62, r.wActionBits);
    visit(64, r.wReadSleepTime);
    visit(66, r.wWriteSleepTime);
    // Fifteen slots of eight bytes run from 68 up to 188, which is exactly twice
    // kDevWordProgramRangeCount. The table therefore has no room to grow without moving the count
    // behind it.
    for (uint32_t i = 0; i < engine::kDevProgramRangeSlots; ++i) {
        visit(68 + 8 * i, r.ProgramRanges[i].dwStart);
        visit(72 + 8 * i, r.ProgramRanges[i].dwLength);
    }
    visit(2 * engine::kDevWordProgramRangeCount, r.wImageProgramRangeCount);
    visit(196, r.wStandAloneReadLength);
    visit(200, r.wSecurityCheckValue);
    visit(204, r.wStandAloneNeedOffset);
    // Word 103 puts this 32-bit value at byte 206, which is not a multiple of four. Going by
    // explicit offsets keeps it there, where a plain copy of the struct would follow the
    // compiler's alignment.
    visit(206, r.dwStandAloneProgramOffset);
    visit(2 * engine::kDevWordProgramChecksum, r.wProgramChecksumBytes);
    visit(218, r.wIsHDBFile);
    // Five slots of eight bytes cover 276 to 315, so they end before the security address at 320.
    for (uint32_t i = 0; i < engine::kDevCheckIDSlots; ++i) {
        visit(276 + 8 * i, r.CheckIDs[i].dwAddress);
        visit(280 + 8 * i, r.CheckIDs[i].dwBodyID);
    }
    visit(320, r.dwSecurityAddress);
    visit(324, r.wSecurityBitPos);
    visit(328, r.wVerifyVDDSpecialMode);
    visit(330, r.wVerifyVDDStepIndexes);
    visit(336, r.wQuickSecureCheckCount);
    for (uint32_t i = 0; i < engine::kDevSecureCheckSlots; ++i) {
        visit(340 + 8 * i, r.SecureChecks[i].dwStart);
        visit(344 + 8 * i, r.SecureChecks[i].dwLength);
    }
    visit(384, r.wMTPProgramMode);
    visit(386, r.wReadClockDivider);
    visit(388, r.wReadVDDStepIndex);
    visit(390, r.wReadVPPStepIndex);
    visit(392, r.wWriteEndDelayCycles);
    visit(394, r.wReadEndDelayCycles);
    visit(396, r.wSCKLowEn);
    visit(398, r.wDelayAfterReset);
    visit(400, r.wDelayAfterEnterMode);
    visit(402, r.wOpenSocketDetect);
    visit(404, r.wWriterCMDAfterVDDVPPOn);
    visit(406, r.wVPPOnDelayAfterVDDOn);
    visit(408, r.wEraseCount);
    visit(410, r.wFPGATimeout);
    visit(412, r.wRetryCount);
    visit(2 * engine::kDevWordModeWord, r.wModeWord);
    visit(2 * engine::kDevWordTopSideMark, r.wTopSideMark);
    visit(448, r.wCheckSumText);
    // Twenty-four words from 464 end at 512, the full record size.
    visit(464, r.wStatusTail);
}

// Drops the upper bits without notice: 0x12345 becomes 0x2345. Use it where the low word is what
// the record wants; DelayCycles and SlotCount limit their values instead.
uint16_t Low16(uint64_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

// The writer's clock divided by the body's.
uint16_t ClockDivider(uint32_t freq) {
    // Integer division, so the fraction is dropped: a body clock of 5,000,000 Hz gives 4, not 4.8.
    // A freq of 0 would divide by zero, which is why GenerateDeviceInformation refuses such a body
    // first.
    return Low16(engine::kWriterClock / freq);
}

// Delay (microseconds) x clock (Hz) / 1,000,000, rounded half up, in 64 bits; a count that does
// not fit the word stays at its largest value.
uint16_t DelayCycles(uint32_t delay, uint32_t freq) {
    // The added 500000 does the rounding: 3 microseconds at 2,500,000 Hz is 7.5 cycles and gives
    // 8. The product needs 64 bits, since 2000 microseconds at 4,000,000 Hz already passes the
    // 32-bit range.
    const uint64_t cycles = (uint64_t{delay} * freq + 500000) / 1000000;
    return static_cast<uint16_t>(std::min<uint64_t>(cycles, 0xFFFF));
}

// A character as the record holds it: the signed byte widened to 16 bits.
uint16_t CharWord(char c) {
    // Characters from 0x80 up get a high byte of 0xFF: 0xE9 is stored as 0xFFE9. LowByteText reads
    // the low byte alone and so gets the original character back.
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

// Ranges (start, length = end - start + 1), as many as the record has slots for.
template <size_t N>
void PutRanges(std::array<tagDeviceParameterSetting::Range, N>& slots,
               const C_CLElementArray<tagProgramAddressInfo>& list) {
    // A negative count is taken as 0 before the cast; cast directly, it would become a huge size
    // and fill all N slots from entries the list does not have.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(list.GetCount(), 0)), N);
    for (size_t i = 0; i < n; ++i) {
        const tagProgramAddressInfo r = list.GetAt(static_cast<int>(i));
        // The end address is part of the range, hence the + 1: 0x100 to 0x1FF gives a length of
        // 0x100.
        slots[i] = {r.dwStartAddress, r.dwEndAddress - r.dwStartAddress + 1};
    }
}

// The number of a list's entries the record carries; the rest is noted in the log.
uint16_t SlotCount(int count, uint32_t slots, const char* what) {
    // Limits the count the same way PutRanges limits the entries, so the stored count does not
    // promise more entries than the slots hold. The caller must pass the slot number of the
    // matching array.
    const uint32_t n = static_cast<uint32_t>(std::max(count, 0));
    if (n > slots) {
        engine::Log("**** %s: %u entries, the record keeps %u. ****", what, n, slots);
        return static_cast<uint16_t>(slots);
    }
    return static_cast<uint16_t>(n);
}

}  // namespace

// Clears the whole record first, because the walker touches named fields alone; without that, the
// gaps would carry whatever the buffer held before.
void tagDeviceParameterSetting::Store(uint8_t* out) const {
    std::memset(out, 0, engine::kDeviceParameterSize);
    ForEachParameterField(*this, [out](uint32_t at, const auto& v) { engine::StoreField(out + at, v); });
}

// Fields start from their defaults and are then overwritten from the bytes. Bytes that no field
// covers are not kept, so a Load followed by a Store turns them into 0.
tagDeviceParameterSetting tagDeviceParameterSetting::Load(const uint8_t* in) {
    tagDeviceParameterSetting r;
    ForEachParameterField(r, [in](uint32_t at, auto& v) { engine::LoadField(in + at, v); });
    return r;
}

// Works as the parameter record's Store does: zeros first, then each field at its offset. The
// buffer must hold kDownloadInfoSize bytes.
void tagDownloadInfo::Store(uint8_t* out) const {
    std::memset(out, 0, engine::kDownloadInfoSize);
    ForEachField(*this, [out](uint32_t at, const auto& v) { engine::StoreField(out + at, v); });
}

// Reads with the walker that Store writes with, so a field added there is handled in both
// directions at once.
tagDownloadInfo tagDownloadInfo::Load(const uint8_t* in) {
    tagDownloadInfo r;
    ForEachField(r, [in](uint32_t at, auto& v) { engine::LoadField(in + at, v); });
    return r;
}

namespace engine {

// Steps two bytes per character and skips the high one. A text that fills its field has no
// terminating 0, so Count is what ends the loop; padding spaces are not trimmed.
std::string LowByteText(const uint8_t* At, uint32_t Count) {
    std::string text;
    for (uint32_t i = 0; i < Count; ++i) {
        const char c = static_cast<char>(At[2 * i]);
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

// Splits the value at its floor and rounds the rest: "3.3" gives 3 volts and 30 hundredths,
// returned as {30, 3}.
std::array<uint8_t, 2> VoltagePair(const char* text) {
    const double value = (text == nullptr) ? 0.0 : ParseDecimal(text);
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends here along with zero and negative values.
    if (!(value > 0.0) || !std::isfinite(value)) {
        return {0, 0};
    }
    const double volts = std::floor(value);
    const long hundredths = std::lround((value - volts) * 100.0);
    // The limit keeps the conversion to an integer in range, since converting a double too large
    // for the target type is undefined. Such a value gets a whole part of 0.
    uint64_t whole = volts > 4e9 ? 0 : static_cast<uint64_t>(volts);
    uint64_t cents = static_cast<uint64_t>(hundredths);
    if (cents >= 100) {  // 2.999 rounds to 3.00
        whole += 1;
        cents -= 100;
    }
    return {static_cast<uint8_t>(cents), static_cast<uint8_t>(whole)};
}

}  // namespace engine

// Gives the address window the range lists are built from. The agent's own addresses stay as they
// are; just the two output values are moved, and both pointers must be valid.
void C_WriterProcess::GetProgramWindow(const C_WriterDaughterBoardInfo& body, uint32_t* start,
                                       uint32_t* end) {
    *start = m_pAgent->GetStartAddress();
    *end = m_pAgent->GetEndAddress();
    // Start and end move by the same offset, so the window keeps its length: 0x0 to 0xFF with an
    // offset of 0x800 becomes 0x800 to 0x8FF.
    if (body.GetStandAloneNeedOffset() != 0) {
        *start += body.GetStandAloneProgramOffset();
        *end += body.GetStandAloneProgramOffset();
    }
}

uint32_t C_WriterProcess::GenerateDeviceInformation(C_USBWriterAgent* pWriterAgent, uint16_t* pwOutput,
                                                    int32_t bUseTopSideMark, uint32_t dwSize,
                                                    uint16_t wModeWord) {
    engine::Log(
        "=> C_WriterProcess::GenerateDeviceInformation(), bUseTopSideMark = %d, dwSize = %u, wModeWord = %u",
        bUseTopSideMark, dwSize, wModeWord);
    uint32_t dwRetVal = engine::kProcessOk;
    // The lambda reads dwRetVal by reference, so the logged code is the one held on leaving. That
    // is why the failure path assigns it within the return statement.
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::GenerateDeviceInformation(), dwRetVal = 0x%08X", dwRetVal); });

    uint8_t status[512] = {};
    if (pWriterAgent != nullptr) {
        int32_t writerType = 0;
        // A failed read may leave part of the block filled, so it is cleared again. Without a
        // writer or a status, the record's status tail is then all 0.
        if (pWriterAgent->GetDeviceStatusInfo(status, sizeof status, 0, &writerType) != 0) {
            std::memset(status, 0, sizeof status);
        }
    }

    tagDeviceParameterSetting p;
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    // Leaves before anything is written, so on this failure pwOutput and the parameter record kept
    // in the agent stay unchanged.
    if (body == nullptr || body->GetDefaultClockFreq() == 0 || body->GetReadClockFreq() == 0) {
        // The writer's clock dividers need both clocks.
        engine::Log("**** FAIL: No body, or a body clock of 0. ****");
        return dwRetVal = engine::kProcessDeviceParameterMissing;
    }

    uint32_t start = 0, end = 0;
    GetProgramWindow(*body, &start, &end);
    C_CLElementArray<tagCheckIDInfo> checkIDs;
    uint32_t extraValue = 0;
    GetCheckIDInfo(body, checkIDs, &extraValue);
    // Of blankChecks and programs the record carries just the counts; the entries of
    // programsInRange and secureChecks are stored too, which is why those two counts are limited
    // to their slots.
    C_CLElementArray<tagProgramAddressInfo> blankChecks, programs, programsInRange, secureChecks;
    GetQuickBlankCheckInfo(start, end, body, blankChecks);
    GetProgramOTPInfo(start, end, body, programs);
    GetProgramOTPInfoInRange(start, end, body, programsInRange, 0);
    GetQuickSecureCheckInfo(body, secureChecks);

    C_CLString mark;
    if (bUseTopSideMark != 0) {
        mark = m_pAgent->GetTopSideMatk();
    }
    // Covers both a top-side mark that was not asked for and one that is empty: the device name
    // takes its place.
    if (mark.empty()) {
        mark = body->GetDeviceNameText();
    }
    // The cut also protects the centring further down, where the mark's size is subtracted from
    // kTopSideMarkLength in unsigned arithmetic and would wrap for a longer mark.
    if (mark.size() > engine::kTopSideMarkLength) {
        mark.resize(engine::kTopSideMarkLength);
    }

    p.wVDDStepIndex = body->GetVDDStepIndex();
    p.wVPPStepIndex = body->GetVPPStepIndexFor1To8Adaptor();
    p.wNormalModeCode = body->GetNormalMode() == 1 ? 6 : 7;
    p.wClockDivider = ClockDivider(body->GetDefaultClockFreq());
    p.wPageMode = body->GetPageMode();
    p.wMCUSpecialMode = body->GetMCUSpecialMode();
    p.wSPlusOTPMode = body->GetSPlusOTPMode();
    p.wProgramWithVerify = body->GetProgramWithVerify();
    p.wReadOTPVPPOn = Low16(body->GetReadOTPVPPOn());
    p.wMemoryType = body->GetMemoryType();
    p.wCheckIDExtra = Low16(extraValue);
    p.wCheckIDCount = SlotCount(checkIDs.GetCount(), engine::kDevCheckIDSlots, "Check-ID entries");
    p.wProgramOTPCount = Low16(static_cast<uint32_t>(programs.GetCount()));
    p.wQuickBlankCheckCount = Low16(static_cast<uint32_t>(blankChecks.GetCount()));
    p.wStandAloneNeedReadBeforeAction = Low16(body->GetStandAloneNeedReadBeforeAction());
    p.wProgramRangeCount =
        SlotCount(programsInRange.GetCount(), engine::kDevProgramRangeSlots, "Program ranges");

    const bool upload = m_pAgent->GetUploadAction() != 0;
    uint16_t flags = 0;
    // Upload excludes the other agent actions, so their bits are left out even if they are set in
    // the agent.
    if (!upload) {
        flags |= (m_pAgent->GetBlankCheckAction() != 0 ? 0x01 : 0) |
                 (m_pAgent->GetProgramAction() != 0 ? 0x02 : 0) |
                 (m_pAgent->GetVerifyAction() != 0 ? 0x04 : 0) |
                 (m_pAgent->GetEraseAction() != 0 ? 0x08 : 0) | (m_pAgent->GetSecureAction() != 0 ? 0x20 : 0);
    } else {
        flags |= 0x80;
    }
    // The ID check is the body's demand and is added in both cases: blank check, program and
    // verify with it give 0x17, an upload with it gives 0x90.
    flags |= body->GetNeedCheckBodyID() != 0 ? 0x10 : 0;
    p.wActionBits = flags;
    p.wReadSleepTime = Low16(static_cast<uint32_t>(body->GetReadSleepTime()));
    p.wWriteSleepTime = Low16(static_cast<uint32_t>(body->GetWriteSleepTime()));
    PutRanges(p.ProgramRanges, programsInRange);

    if (body->GetStandAloneNeedReadBeforeAction() != 0) {
        p.wStandAloneReadLength = Low16(body->GetCodeSize() - body->GetStandAloneCodeOffset());
    }
    p.wSecurityCheckValue = Low16(body->GetSecurityCheckValue());
    p.wStandAloneNeedOffset = body->GetStandAloneNeedOffset();
    p.dwStandAloneProgramOffset = body->GetStandAloneProgramOffset();
    // Once a temporary file is in use, its sum replaces that of the original file. The same value
    // feeds the four checksum words here and the hex text below, so the two agree.
    const uint32_t checksum = m_pAgent->GetTempFilePath().empty() ? m_pAgent->GetBinFileCheckSum()
                                                                  : m_pAgent->GetTempBinFileCheckSum();
    for (uint32_t i = 0; i < 4; ++i) {
        // One byte per word, lowest first: 0x0012ABCD is stored as 0xCD, 0xAB, 0x12, 0x00.
        p.wProgramChecksumBytes[i] = static_cast<uint16_t>((checksum >> (8 * i)) & 0xFF);
    }
    p.wIsHDBFile = m_pAgent->GetIsHDBFile() != 0 ? 1 : 0;
    const uint32_t nCheckIDs = p.wCheckIDCount;
    // Runs to the limited count, not the list's own, so the index stays inside CheckIDs.
    for (uint32_t i = 0; i < nCheckIDs; ++i) {
        const tagCheckIDInfo id = checkIDs.GetAt(static_cast<int>(i));
        p.CheckIDs[i] = {id.dwAddress, id.dwBodyID};
    }
    if (body->GetSecurityEnable() != 0) {
        // Makes the address relative to the stand-alone code offset, then moves it to the shifted
        // window's start if the body needs an offset. With address 0x1000, code offset 0x100,
        // start 0x200 and program offset 0x800, it is 0xF00 + 0xA00 = 0x1900.
        uint32_t address = body->GetSecurityAddress() - body->GetStandAloneCodeOffset();
        if (body->GetStandAloneNeedOffset() != 0) {
            address += m_pAgent->GetStartAddress() + body->GetStandAloneProgramOffset();
        }
        p.dwSecurityAddress = address;
        p.wSecurityBitPos = body->GetSecurityBitPos();
    }
    p.wVerifyVDDSpecialMode = body->GetVerifyVDDSpecialMode();
    p.wVerifyVDDStepIndexes[0] = body->GetVerifyVDD0StepIndex();
    p.wVerifyVDDStepIndexes[1] = body->GetVerifyVDD1StepIndex();
    p.wVerifyVDDStepIndexes[2] = body->GetVerifyVDD2StepIndex();
    p.wQuickSecureCheckCount =
        SlotCount(secureChecks.GetCount(), engine::kDevSecureCheckSlots, "Quick secure-check ranges");
    PutRanges(p.SecureChecks, secureChecks);
    p.wMTPProgramMode = body->GetMTPProgramMode();
    p.wReadClockDivider = ClockDivider(body->GetReadClockFreq());
    p.wReadVDDStepIndex = body->GetReadVDDStepIndex();
    p.wReadVPPStepIndex = body->GetReadVPPStepIndexFor1To8Adaptor();
    p.wWriteEndDelayCycles = DelayCycles(body->GetWriteEndDelay(), body->GetDefaultClockFreq());
    // Read delays are counted in the read clock, write delays in the default clock; mixing them
    // would change the real waiting time wherever the two clocks differ.
    p.wReadEndDelayCycles = DelayCycles(body->GetReadEndDelay(), body->GetReadClockFreq());
    p.wSCKLowEn = body->GetSCKLowEn();
    p.wDelayAfterReset = body->GetDelayAfterReset();
    p.wDelayAfterEnterMode = body->GetDelayAfterEnterMode();
    p.wOpenSocketDetect = body->GetOpenSocketDetect();
    p.wWriterCMDAfterVDDVPPOn = body->GetWriterCMDAfterVDDVPPOn();
    p.wVPPOnDelayAfterVDDOn = body->GetVPPOnDelayAfterVDDOn();
    p.wEraseCount = body->GetEraseCount();
    p.wFPGATimeout = body->GetFPGATimeout();
    p.wRetryCount = body->GetRetryCount();
    p.wModeWord = wModeWord;

    // Centres the mark among spaces: ten characters get three spaces on each side, and with an odd
    // remainder the extra space goes to the right, so seven characters get four before and five
    // after.
    const size_t pad = (engine::kTopSideMarkLength - mark.size()) / 2;
    p.wTopSideMark.fill(0x0020);
    for (size_t i = 0; i < mark.size(); ++i) {
        p.wTopSideMark[pad + i] = CharWord(mark[i]);
    }
    char hex[9];
    // Eight digits and the terminator fill hex exactly. The terminator is not copied, as the
    // record has eight words for this text.
    std::snprintf(hex, sizeof hex, "%08x", checksum);
    for (uint32_t i = 0; i < 8; ++i) {
        p.wCheckSumText[i] = CharWord(hex[i]);
    }
    for (uint32_t i = 0; i < 24; ++i) {
        p.wStatusTail[i] = base::LoadLe16(status + 464 + 2 * i);
    }

    uint8_t bytes[engine::kDeviceParameterSize];
    p.Store(bytes);
    uint16_t w[engine::kDeviceParameterWords];
    // Going through the stored bytes and reading them as little-endian gives the same word values
    // whatever the host's byte order.
    for (uint32_t i = 0; i < engine::kDeviceParameterWords; ++i) {
        w[i] = base::LoadLe16(bytes + 2 * i);
    }

    // dwSize is in bytes: 300 allows 150 words, an odd last byte is ignored, and more than 512
    // still gives 256 words.
    const uint32_t count = std::min<uint32_t>(dwSize / 2, engine::kDeviceParameterWords);
    if (pwOutput != nullptr) {
        std::memset(pwOutput, 0, size_t{count} * 2);
        std::memcpy(pwOutput, w, size_t{count} * 2);
    }
    // The agent receives the full record even when the caller passed no buffer or a short one.
    m_pAgent->SetDeviceParameterSetting(w, engine::kDeviceParameterWords);
    return dwRetVal;
}
