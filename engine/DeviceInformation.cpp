/*
 * Gathers what is known about the selected body into the 256-word parameter record, and converts
 * the download information record between its struct and its bytes. GenerateDeviceInformation
 * fills a zeroed local array from the body, the agent and several range lists, then copies as much
 * as fits to the caller and hands the whole array to m_pAgent. The other record has one table of
 * fields and offsets that drives both Store and Load, so the two directions use the same layout.
 * LowByteText and VoltagePair are free-standing converters for record text and voltage pairs.
 */
#include "engine/DeviceInformation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/DecimalText.h"
#include "engine/EngineLog.h"
#include "engine/ResultCodes.h"
#include "engine/USBWriterAgent.h"
#include "engine/WriterDaughterBoardInfo.h"
#include "engine/WriterProcess.h"
#include "platform/base/ByteOrder.h"

namespace {

using device::ExitLog;

// Every field of the record with its offset, for reading and writing alike.
template <typename Record, typename Visit>
void ForEachField(Record& r, Visit visit) {
    // The offsets are written out because the record has holes the struct does not name: bytes 5
    // to 7, 162 and 321. The last field starts at 348 and ends at 352, which is kDownloadInfoSize.
    // A new field must fit a hole, or that size must grow with it.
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
    // Slot 0 takes bytes 232 to 239 and slot 7 ends at 295, just before the field at 296. Changing
    // kHardwareCheckSumSlots would move that end into or away from the fixed offsets below.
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
    visit(348, r.dwCRCProgramReservedSecured);
}

// The field's type picks the width at compile time. The last branch takes the byte arrays and
// copies size() bytes, which is right only while the elements are one byte wide; an array of words
// would be cut short.
template <typename T>
void StoreField(uint8_t* at, const T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        *at = v;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        base::StoreLe16(at, v);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        base::StoreLe32(at, v);
    } else {
        std::memcpy(at, v.data(), v.size());
    }
}

// Mirror of StoreField, with the same type choice. Text arrays are copied at full length, so a
// loaded text that fills its field has no closing 0.
template <typename T>
void LoadField(const uint8_t* at, T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        v = *at;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        v = base::LoadLe16(at);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        v = base::LoadLe32(at);
    } else {
        std::memcpy(v.data(), at, v.size());
    }
}

uint16_t Low16(uint64_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

// The writer's clock divided by the body's.
uint16_t ClockDivider(uint32_t freq) {
    // The division drops the remainder: 24,000,000 / 5,000,000 gives 4. freq must not be 0;
    // GenerateDeviceInformation checks both body clocks before it calls this.
    return Low16(engine::kWriterClock / freq);
}

// Delay (microseconds) x clock (Hz) / 1,000,000, rounded half up, in 64 bits; a count that does
// not fit the word stays at its largest value.
uint16_t DelayCycles(uint32_t delay, uint32_t freq) {
    // A delay of 3 at 1,500,000 Hz is 4,500,000; adding 500,000 and dividing gives 5, where plain
    // division would give 4.
    const uint64_t cycles = (uint64_t{delay} * freq + 500000) / 1000000;
    return static_cast<uint16_t>(std::min<uint64_t>(cycles, 0xFFFF));
}

// A character as the record holds it: the signed byte widened to 16 bits.
uint16_t CharWord(char c) {
    // The step through signed char gives the same result whether plain char is signed or not: byte
    // 0xE9 becomes 0xFFE9. The low byte is unchanged, so LowByteText gets the character back.
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

// The low word goes first: 0x12345678 is stored as 0x5678, then 0x1234. Two words from at must be
// free.
void PutU32(uint16_t* words, uint32_t at, uint32_t value) {
    words[at] = Low16(value);
    words[at + 1] = Low16(value >> 16);
}

// Ranges of four words each (start, length = end - start + 1), at most slots of them.
void PutRanges(uint16_t* words, uint32_t at, const C_CLElementArray<tagProgramAddressInfo>& list,
               uint32_t slots) {
    // Entries past slots are dropped here without a log line; SlotCount reports them when given
    // the same limit.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(list.GetCount()), slots);
    for (uint32_t i = 0; i < n; ++i) {
        const tagProgramAddressInfo r = list.GetAt(static_cast<int>(i));
        PutU32(words, at + 4 * i, r.dwStartAddress);
        // The end address is inclusive, hence the + 1: 0x100 to 0x1FF has length 0x100.
        PutU32(words, at + 4 * i + 2, r.dwEndAddress - r.dwStartAddress + 1);
    }
}

// The number of a list's entries the record carries; the rest is noted in the log.
uint16_t SlotCount(int count, uint32_t slots, const char* what) {
    // A negative count is taken as 0 before the unsigned comparison, where it would otherwise look
    // like a huge list.
    const uint32_t n = static_cast<uint32_t>(std::max(count, 0));
    if (n > slots) {
        engine::Log("**** %s: %u entries, the record keeps %u. ****", what, n, slots);
        return static_cast<uint16_t>(slots);
    }
    return static_cast<uint16_t>(n);
}

}  // namespace

// Clearing first gives the holes between fields a fixed value, so equal records yield equal bytes.
void tagDownloadInfo::Store(uint8_t* out) const {
    std::memset(out, 0, engine::kDownloadInfoSize);
    ForEachField(*this, [out](uint32_t at, const auto& v) { StoreField(out + at, v); });
}

// The struct's defaults, such as 0xFFFF for wADTrimThreshold, do not survive: each field in the
// table is overwritten from the input. Bytes in the holes are ignored.
tagDownloadInfo tagDownloadInfo::Load(const uint8_t* in) {
    tagDownloadInfo r;
    ForEachField(r, [in](uint32_t at, auto& v) { LoadField(in + at, v); });
    return r;
}

namespace engine {

std::string LowByteText(const uint8_t* At, uint32_t Count) {
    std::string text;
    for (uint32_t i = 0; i < Count; ++i) {
        // Stepping by two reads the low half of each little-endian word. Spaces are kept, so a
        // centred mark comes back with its padding.
        const char c = static_cast<char>(At[2 * i]);
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

std::array<uint8_t, 2> VoltagePair(const char* text) {
    const double value = (text == nullptr) ? 0.0 : ParseDecimal(text);
    // The negated comparison also catches NaN, which would pass a plain value <= 0 test.
    if (!(value > 0.0) || !std::isfinite(value)) {
        return {0, 0};
    }
    const double volts = std::floor(value);
    // Rounding is needed because decimal fractions are inexact in binary: 3.3 - 3 may come out
    // slightly under 0.3, and cutting it off would give 29 instead of 30.
    const long hundredths = std::lround((value - volts) * 100.0);
    // The limit keeps the conversion to an integer in range for huge inputs. Below it the final
    // cast keeps the low byte, so 300 volts is stored as 44.
    uint64_t whole = volts > 4e9 ? 0 : static_cast<uint64_t>(volts);
    uint64_t cents = static_cast<uint64_t>(hundredths);
    if (cents >= 100) {  // 2.999 rounds to 3.00
        whole += 1;
        cents -= 100;
    }
    return {static_cast<uint8_t>(cents), static_cast<uint8_t>(whole)};
}

}  // namespace engine

// Both ends move by the same offset, so the window keeps its length. The result feeds the
// blank-check and program range queries.
void C_WriterProcess::GetProgramWindow(const C_WriterDaughterBoardInfo& body, uint32_t* start,
                                       uint32_t* end) {
    *start = m_pAgent->GetStartAddress();
    *end = m_pAgent->GetEndAddress();
    if (body.GetStandAloneNeedOffset() != 0) {
        *start += body.GetStandAloneProgramOffset();
        *end += body.GetStandAloneProgramOffset();
    }
}

// The status bytes come from pWriterAgent, which may be null; the other settings come from
// m_pAgent. A missing body or zero clock returns early, leaving pwOutput and the agent's stored
// record untouched.
uint32_t C_WriterProcess::GenerateDeviceInformation(C_USBWriterAgent* pWriterAgent, uint16_t* pwOutput,
                                                    int32_t bUseTopSideMark, uint32_t dwSize,
                                                    uint16_t wModeWord) {
    engine::Log(
        "=> C_WriterProcess::GenerateDeviceInformation(), bUseTopSideMark = %d, dwSize = %u, wModeWord = %u",
        bUseTopSideMark, dwSize, wModeWord);
    uint32_t dwRetVal = engine::kProcessOk;
    // The lambda holds dwRetVal by reference, so the failure path assigns the code to it inside
    // the return statement; otherwise the exit line would report kProcessOk.
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::GenerateDeviceInformation(), dwRetVal = 0x%08X", dwRetVal); });

    uint8_t status[512] = {};
    if (pWriterAgent != nullptr) {
        int32_t writerType = 0;
        // A nonzero result counts as failure. The buffer is cleared again so that a partly filled
        // answer cannot reach words 232 to 255.
        if (pWriterAgent->GetDeviceStatusInfo(status, sizeof status, 0, &writerType) != 0) {
            std::memset(status, 0, sizeof status);
        }
    }

    uint16_t w[engine::kDeviceParameterWords] = {};
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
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
    C_CLElementArray<tagProgramAddressInfo> blankChecks, programs, programsInRange, secureChecks;
    GetQuickBlankCheckInfo(start, end, body, blankChecks);
    GetProgramOTPInfo(start, end, body, programs);
    GetProgramOTPInfoInRange(start, end, body, programsInRange, 0);
    GetQuickSecureCheckInfo(body, secureChecks);

    C_CLString mark;
    if (bUseTopSideMark != 0) {
        mark = m_pAgent->GetTopSideMatk();
    }
    // An empty mark, whether not asked for or not set, falls back to the device name.
    if (mark.empty()) {
        mark = body->GetDeviceNameText();
    }
    // This cut also protects the centring below: with more than 16 characters the unsigned
    // subtraction for pad would wrap.
    if (mark.size() > engine::kTopSideMarkLength) {
        mark.resize(engine::kTopSideMarkLength);
    }

    w[0] = 1;
    w[3] = body->GetVDDStepIndex();
    w[4] = body->GetVPPStepIndexFor1To8Adaptor();
    w[5] = body->GetNormalMode() == 1 ? 6 : 7;
    w[6] = ClockDivider(body->GetDefaultClockFreq());
    w[7] = 8;
    w[8] = body->GetPageMode();
    w[9] = 512;
    w[20] = body->GetMCUSpecialMode();
    w[21] = body->GetSPlusOTPMode();
    w[22] = body->GetProgramWithVerify();
    w[23] = Low16(body->GetReadOTPVPPOn());
    w[24] = body->GetMemoryType();
    w[25] = Low16(extraValue);
    w[26] = SlotCount(checkIDs.GetCount(), engine::kDevCheckIDSlots, "Check-ID entries");
    // For programs and blankChecks only the counts are recorded, uncut; the ranges written at word
    // 34 are those of programsInRange.
    w[27] = Low16(static_cast<uint32_t>(programs.GetCount()));
    w[28] = Low16(static_cast<uint32_t>(blankChecks.GetCount()));
    w[29] = Low16(body->GetStandAloneNeedReadBeforeAction());
    w[30] = SlotCount(programsInRange.GetCount(), engine::kDevProgramRangeSlots, "Program ranges");

    const bool upload = m_pAgent->GetUploadAction() != 0;
    uint16_t flags = 0;
    // Upload excludes the other actions, while the body-ID bit is added in both cases. Program,
    // verify and body-ID check give 0x16; upload with the body-ID check gives 0x90.
    if (!upload) {
        flags |= (m_pAgent->GetBlankCheckAction() != 0 ? 0x01 : 0) |
                 (m_pAgent->GetProgramAction() != 0 ? 0x02 : 0) |
                 (m_pAgent->GetVerifyAction() != 0 ? 0x04 : 0) |
                 (m_pAgent->GetEraseAction() != 0 ? 0x08 : 0) | (m_pAgent->GetSecureAction() != 0 ? 0x20 : 0);
    } else {
        flags |= 0x80;
    }
    flags |= body->GetNeedCheckBodyID() != 0 ? 0x10 : 0;
    w[31] = flags;
    w[32] = Low16(static_cast<uint32_t>(body->GetReadSleepTime()));
    w[33] = Low16(static_cast<uint32_t>(body->GetWriteSleepTime()));
    // Fifteen slots of four words fill 34 to 93 and stop right before kDevWordProgramRangeCount.
    PutRanges(w, 34, programsInRange, engine::kDevProgramRangeSlots);

    if (body->GetStandAloneNeedReadBeforeAction() != 0) {
        w[98] = Low16(body->GetCodeSize() - body->GetStandAloneCodeOffset());
    }
    w[100] = Low16(body->GetSecurityCheckValue());
    w[102] = body->GetStandAloneNeedOffset();
    PutU32(w, 103, body->GetStandAloneProgramOffset());
    const uint32_t checksum = m_pAgent->GetTempFilePath().empty() ? m_pAgent->GetBinFileCheckSum()
                                                                  : m_pAgent->GetTempBinFileCheckSum();
    // One byte per word, lowest first: 0x12345678 becomes 0x78, 0x56, 0x34, 0x12.
    for (uint32_t i = 0; i < 4; ++i) {
        w[engine::kDevWordProgramChecksum + i] = static_cast<uint16_t>((checksum >> (8 * i)) & 0xFF);
    }
    w[109] = m_pAgent->GetIsHDBFile() != 0 ? 1 : 0;
    // w[26] is already limited to five, so the entries stay within words 138 to 157.
    const uint32_t nCheckIDs = w[26];
    for (uint32_t i = 0; i < nCheckIDs; ++i) {
        const tagCheckIDInfo id = checkIDs.GetAt(static_cast<int>(i));
        PutU32(w, 138 + 4 * i, id.dwAddress);
        PutU32(w, 140 + 4 * i, id.dwBodyID);
    }
    if (body->GetSecurityEnable() != 0) {
        // The address is made relative to the code, then moved to the program window if the body
        // needs an offset. With address 0x1000, code offset 0x800, start 0 and program offset
        // 0x2000 the result is 0x2800.
        uint32_t address = body->GetSecurityAddress() - body->GetStandAloneCodeOffset();
        if (body->GetStandAloneNeedOffset() != 0) {
            address += m_pAgent->GetStartAddress() + body->GetStandAloneProgramOffset();
        }
        PutU32(w, 160, address);
        w[162] = body->GetSecurityBitPos();
    }
    w[164] = body->GetVerifyVDDSpecialMode();
    w[165] = body->GetVerifyVDD0StepIndex();
    w[166] = body->GetVerifyVDD1StepIndex();
    w[167] = body->GetVerifyVDD2StepIndex();
    w[168] = SlotCount(secureChecks.GetCount(), engine::kDevSecureCheckSlots, "Quick secure-check ranges");
    PutRanges(w, 170, secureChecks, engine::kDevSecureCheckSlots);
    w[192] = body->GetMTPProgramMode();
    w[193] = ClockDivider(body->GetReadClockFreq());
    w[194] = body->GetReadVDDStepIndex();
    w[195] = body->GetReadVPPStepIndexFor1To8Adaptor();
    // Each delay is counted in the clock of its own direction, matching the dividers in words 6
    // and 193.
    w[196] = DelayCycles(body->GetWriteEndDelay(), body->GetDefaultClockFreq());
    w[197] = DelayCycles(body->GetReadEndDelay(), body->GetReadClockFreq());
    w[198] = body->GetSCKLowEn();
    w[199] = body->GetDelayAfterReset();
    w[200] = body->GetDelayAfterEnterMode();
    w[201] = body->GetOpenSocketDetect();
    w[202] = body->GetWriterCMDAfterVDDVPPOn();
    w[203] = body->GetVPPOnDelayAfterVDDOn();
    w[204] = body->GetEraseCount();
    w[205] = body->GetFPGATimeout();
    w[206] = body->GetRetryCount();
    w[engine::kDevWordModeWord] = wModeWord;

    // A five-character mark gets a pad of 5, leaving five spaces before it and six after. The
    // spaces must be written first, as the mark then overwrites the middle.
    const size_t pad = (engine::kTopSideMarkLength - mark.size()) / 2;
    for (uint32_t i = 0; i < engine::kTopSideMarkLength; ++i) {
        w[engine::kDevWordTopSideMark + i] = 0x0020;
    }
    for (size_t i = 0; i < mark.size(); ++i) {
        w[engine::kDevWordTopSideMark + pad + i] = CharWord(mark[i]);
    }
    char hex[9];
    // Eight digits with leading zeros plus the closing 0 fill hex exactly: 0x1A2B becomes
    // 00001a2b.
    std::snprintf(hex, sizeof hex, "%08x", checksum);
    for (uint32_t i = 0; i < 8; ++i) {
        w[224 + i] = CharWord(hex[i]);
    }
    // The last 48 status bytes, 464 to 511, fill the record's last 24 words; both arrays end
    // exactly here.
    for (uint32_t i = 0; i < 24; ++i) {
        w[232 + i] = base::LoadLe16(status + 464 + 2 * i);
    }

    // dwSize is in bytes, so an odd last byte is left unused: 101 gives 50 words. Sizes above 512
    // stop at 256 words.
    const uint32_t count = std::min<uint32_t>(dwSize / 2, engine::kDeviceParameterWords);
    if (pwOutput != nullptr) {
        std::memset(pwOutput, 0, size_t{count} * 2);
        std::memcpy(pwOutput, w, size_t{count} * 2);
    }
    // The agent gets all 256 words even when the caller's buffer is short or null.
    m_pAgent->SetDeviceParameterSetting(w, engine::kDeviceParameterWords);
    return dwRetVal;
}
