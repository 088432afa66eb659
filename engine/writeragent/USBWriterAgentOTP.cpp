// The writer agent's OTP operations: the setting block, the board check, the runner of action
// lists and the operations that run one action section of the selected body with the legacy
// board's power sequence around it.
#include <cstring>

#include "engine/actions/OTPSettingFromBody.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/Clock.h"
#include "platform/base/ByteOrder.h"

namespace {

using engine::LogText;

// This opcode and the status sub code are also defined in the legacy operations' source, each copy
// private to its own file. A change to one must be made in the other as well.
constexpr uint8_t kOpLegacy = 0xFD;
constexpr uint8_t kSubStatus = 0x02;
constexpr uint8_t kSubBufferToOTP = 0x39;
constexpr uint32_t kStatusBlockSize = 512;
// The identification word takes bytes 18 and 19 of the status block, low byte first.
constexpr size_t kBoardIdOffset = 18;
constexpr uint8_t kSectorsPerCommand = 64;
// Chips are numbered 0 to 7, matching bits 0 to 7 of the chip masks.
constexpr uint32_t kGangChips = 8;
// One past the last chip number, so it can never be mistaken for a single chip. As a select value
// it stands for the whole gang; during the first-chip search in RunOTP it also means that none was
// found yet.
constexpr uint16_t kWholeGang = 8;
// Negative, so it lies outside the byte-sized states and can mark an operation that sets none.
constexpr int32_t kNoState = -1;
constexpr int32_t kProgramMode = 1;
constexpr int32_t kReadMode = 0;

// The body's sleep times are signed; a negative one waits nothing.
void SleepFor(int32_t i32Milliseconds) {
    // Without the clamp, a time of -5 would turn into 4,294,967,291 ms when cast, a wait of about
    // 49 days. Zero and negative times still reach the sleeper, as 0.
    platform::Sleep(i32Milliseconds > 0 ? static_cast<uint32_t>(i32Milliseconds) : 0);
}

}  // namespace

// One OTP or MTP operation: the section it runs, the setting block it sends (select, mode; the
// first chip of the mask as select when bFirstChip), the operation state, the power sequence and
// the body switches that leave the power sequence (or, for the ID check, the setting block) out.
struct C_USBWriterAgent::OTPRun {
    // Used for the closing log lines. The entries are filled by position, so a new or moved field
    // means checking every table entry below; the neighbouring switches are all bool, and swapping
    // two would still compile.
    const char* pszName;
    BodyActionSection section;
    // When set, wSelect is ignored and the lowest chip of the mask is used. The operation then
    // fails if the mask names none of chips 0 to 7.
    bool bFirstChip;
    uint16_t wSelect;
    // kProgramMode or kReadMode, handed on to OTPSetSetting, which refuses other values.
    int32_t i32Mode;
    // Sent to the command layer before power-up, or kNoState to send none. RunOTP sets the state
    // back to 0 at the end in both cases.
    int32_t i32State;
    PowerSequence sequence;
    // These two switches drop the power sequence when the body leaves the supply to software or to
    // the firmware. They only take effect when the body's own value is nonzero as well.
    bool bSkipForSoftwareVDD;
    bool bSkipForFirmwareVDD;
    // Defaults to false so that entries can leave it out; only OTPCheckID sets it.
    bool bSettingSkippedForSoftwareVDD = false;
};

// Both OTPSetSetting overloads end here, which makes this the one place where the agent hands a
// setting block to the command layer.
int32_t C_USBWriterAgent::SendSetting(const S_OTPSetting& setting) {
    return m_writer.OTPSetSetting(setting);
}

// The parameters are plain integers in a long row, so two swapped arguments would compile without
// an error. The opening log line prints each of them by name, which helps to spot such a mix-up.
int32_t C_USBWriterAgent::OTPSetSetting(uint16_t wSIEEnableBitMask, uint16_t wSIESelect, uint8_t byVDDIndex,
                                        uint8_t byVPPIndex, uint16_t wClockFreqDivider, uint8_t byPageMode,
                                        uint8_t byNormalMode, uint8_t byMCUSpecialMode, uint8_t bySPlusOTPMode,
                                        uint8_t byProgramWithVerify, uint8_t byReadVppOn, uint8_t byMemType,
                                        uint8_t byMTPProgramMode, uint16_t wReadClockFreqDivider,
                                        uint8_t byReadVDDIndex, uint8_t byReadVPPIndex, uint16_t wWriteEndDelay,
                                        uint16_t wReadEndDelay, uint16_t wClkLowEn, uint16_t wReadSleepTime,
                                        uint16_t wWriteSleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::OTPSetSetting(), wSIEEnableBitMask = %d, wSIESelect = %d, byVDDIndex = 0x%02X, "
        "byVPPIndex = 0x%02X, wClockFreqDivider = %d, byPageMode = 0x%02X, byNormalMode = 0x%02X, "
        "byMCUSpecialMode = 0x%02X, bySPlusOTPMode = 0x%02X, byProgramWithVerify = 0x%02X, byReadVppOn = 0x%02X, "
        "byMemType = 0x%02X, byMTPProgramMode = 0x%02X, wReadClockFreqDivider = %d, byReadVDDIndex = 0x%02X, "
        "byReadVPPIndex = 0x%02X, wWriteEndDelay = %d, wReadEndDelay = %d, wClkLowEn = %d, wReadSleepTime = %d, "
        "wWriteSleepTime = %d",
        wSIEEnableBitMask, wSIESelect, byVDDIndex, byVPPIndex, wClockFreqDivider, byPageMode, byNormalMode,
        byMCUSpecialMode, bySPlusOTPMode, byProgramWithVerify, byReadVppOn, byMemType, byMTPProgramMode,
        wReadClockFreqDivider, byReadVDDIndex, byReadVPPIndex, wWriteEndDelay, wReadEndDelay, wClkLowEn,
        wReadSleepTime, wWriteSleepTime);
    S_OTPSetting s;
    s.wSIEEnableBitMask = wSIEEnableBitMask;
    s.wSIESelect = wSIESelect;
    s.byVDDIndex = byVDDIndex;
    s.byVPPIndex = byVPPIndex;
    s.wClockFreqDivider = wClockFreqDivider;
    s.byPageMode = byPageMode;
    s.byNormalMode = byNormalMode;
    s.byMCUSpecialMode = byMCUSpecialMode;
    s.bySPlusOTPMode = bySPlusOTPMode;
    s.byProgramWithVerify = byProgramWithVerify;
    s.byReadVppOn = byReadVppOn;
    s.byMemType = byMemType;
    s.byMTPProgramMode = byMTPProgramMode;
    s.wReadClockFreqDivider = wReadClockFreqDivider;
    s.byReadVDDIndex = byReadVDDIndex;
    s.byReadVPPIndex = byReadVPPIndex;
    s.wWriteEndDelay = wWriteEndDelay;
    s.wReadEndDelay = wReadEndDelay;
    s.wClkLowEn = wClkLowEn;
    s.wReadSleepTime = wReadSleepTime;
    s.wWriteSleepTime = wWriteSleepTime;
    // The block with the explicit values is not sent as it stands: the completed one that comes
    // back, with the body's values from m_status added, is what goes out.
    const int32_t i32RetVal = SendSetting(engine::CompleteOTPSetting(s, m_status, 0, 0));
    engine::Log("<= int C_USBWriterAgent::OTPSetSetting(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::OTPSetSetting(uint16_t wSIEEnableBitMask, uint16_t wSIESelect, int32_t i32ActionMode,
                                        uint8_t byTrailing, uint8_t byCopyFlag) {
    engine::Log("=> int C_USBWriterAgent::OTPSetSetting(), wSIEEnableBitMask = %d, wSIESelect = %d, "
                "i32ActionMode = %d",
                wSIEEnableBitMask, wSIESelect, i32ActionMode);
    // Preset for the case of no selected body; the two other branches replace it.
    int32_t i32RetVal = engine::kAgentNotInitialized;
    if (m_status.GetSelectedBody() == nullptr) {
        // Without a body every value would be a placeholder: nothing is sent.
    } else if (i32ActionMode == kProgramMode || i32ActionMode == kReadMode) {
        // The mode becomes a yes or no for programming: 1 gives true and 0 gives false. The range
        // was checked just above, so no third mode can slip through as a read.
        i32RetVal = SendSetting(engine::OTPSettingFromBody(m_status, wSIEEnableBitMask, wSIESelect,
                                                           i32ActionMode == kProgramMode, byTrailing,
                                                           byCopyFlag));
    } else {
        // A body is present but the mode is neither 0 nor 1. The missing body is tested first and
        // wins when both apply.
        i32RetVal = engine::kAgentInvalidParameter;
    }
    engine::Log("<= int C_USBWriterAgent::OTPSetSetting(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::CheckBoardID() {
    engine::Log("=> int C_USBWriterAgent::CheckBoardID()");
    // Taken from the body's settings before the board is asked; the block read below supplies the
    // other side of the comparison.
    const uint16_t wExpected = m_status.GetBoardID();
    uint8_t abBlock[kStatusBlockSize] = {};
    // Reads the status block directly, with no connect call of its own, so a board must already
    // have been connected.
    const int32_t nRetVal =
        m_writer.USB_ReadData(kOpLegacy, kSubStatus, abBlock, sizeof abBlock, 0, 0, 1, nullptr, false);
    engine::Log("<= int C_USBWriterAgent::CheckBoardID(), nRetVal = %d", nRetVal);
    // The command layer's own code is replaced by one that names the failed check. The original
    // value is found only in the log line above.
    if (nRetVal != 0) {
        return engine::kAgentStatusUnreadable;
    }
    const uint16_t wReported = base::LoadLe16(abBlock + kBoardIdOffset);
    // An expected id above 255 names a board family: only the high bytes must agree.
    const bool bSame = wExpected > 0xFF ? (wExpected >> 8) == (wReported >> 8) : wExpected == wReported;
    // An expected 0x0200 accepts a reported 0x0212, since both high bytes are 0x02. An expected
    // 0x0012 needs exactly 0x0012, and a reported 0x0112 does not match.
    return bSame ? engine::kActionOk : engine::kAgentBoardIdMismatch;
}

int32_t C_USBWriterAgent::PerformWriterActions(C_WriterActionContext* pContext, WriterActionList* pList) {
    engine::Log("=> int C_USBWriterAgent::PerformWriterActions()");
    // A null list counts as an empty one, so a body with nothing to do in a section gives success.
    const int iCount = pList != nullptr ? pList->GetCount() : 0;
    // A context is required only when there is something to run; an empty list succeeds even
    // without one.
    if (iCount > 0 && pContext == nullptr) {
        engine::Log("<= int C_USBWriterAgent::PerformWriterActions(), i32Ret = %d", engine::kAgentNotInitialized);
        return engine::kAgentNotInitialized;
    }
    for (int i = 0; i < iCount; ++i) {
        C_WriterAction* pAction = pList->GetAt(i);
        // An empty slot counts as success and is passed over. This also means that pAction cannot
        // be null in the failure branch below, which asks it for its message.
        const int32_t i32Ret = pAction != nullptr ? pAction->Execute(&m_writer, pContext) : engine::kActionOk;
        if (i32Ret != 0) {
            // The message comes from the action that failed, and its code goes up unchanged. Later
            // actions are not run, so each action may rely on the earlier ones having succeeded.
            engine::Log("%s", pAction->GetErrorMessage().GetString());
            return i32Ret;
        }
    }
    engine::Log("<= int C_USBWriterAgent::PerformWriterActions(), i32Ret = %d", 0);
    return engine::kActionOk;
}

// Brings the board's supply up before an action list. Every sequence starts with step 0 and a read
// sleep, then differs in whether step 1 follows and where the chip index is set. The order of
// calls within a case is part of the sequence and should not be tidied into a common form.
void C_USBWriterAgent::PowerOn(PowerSequence sequence) {
    // Does two jobs: a nonzero value turns on the optional steps below, and the same value is what
    // SetICIndex receives.
    const uint32_t dwVpp = m_status.GetReadOTPVPPOn();
    m_writer.OTPControlPower(0);
    SleepFor(m_status.GetReadSleepTime());
    switch (sequence) {
        case PowerSequence::Program:
        case PowerSequence::ProgramShortEnd:
            // Both programming sequences go to step 1 in any case; the value decides only whether
            // the chip index is set first. They differ from each other in PowerOff alone.
            if (dwVpp != 0) {
                m_writer.SetICIndex(dwVpp);
            }
            m_writer.OTPControlPower(1);
            SleepFor(m_status.GetWriteSleepTime());
            break;
        case PowerSequence::Read:
            // Here step 1 comes before the chip index, the reverse of programming. The wait below
            // runs in either case, so with a value of 0 and a read sleep of 10 ms the sequence is
            // step 0 followed by two waits of 10 ms.
            if (dwVpp != 0) {
                m_writer.OTPControlPower(1);
                m_writer.SetICIndex(dwVpp);
            }
            SleepFor(m_status.GetReadSleepTime());
            break;
        case PowerSequence::ReadNoChipIndex:
            // As Read, but without setting the chip index; the two upload operations use it.
            if (dwVpp != 0) {
                m_writer.OTPControlPower(1);
            }
            SleepFor(m_status.GetReadSleepTime());
            break;
        case PowerSequence::Check:
            // Step 1 depends on the value, as in the read sequences, but the index comes first and
            // the write sleep is used, as in programming. With a value of 0 nothing follows the
            // common start.
            if (dwVpp != 0) {
                m_writer.SetICIndex(dwVpp);
                m_writer.OTPControlPower(1);
                SleepFor(m_status.GetWriteSleepTime());
            }
            break;
        // The common step 0 and its wait are the whole power-up for an MTP erase.
        case PowerSequence::MTP:
            break;
    }
}

// Takes the supply down again and must be given the same sequence as PowerOn, since the sequence
// decides how many steps there are.
void C_USBWriterAgent::PowerOff(PowerSequence sequence) {
    // These two sequences return to step 0 and wait before the final step. ProgramShortEnd is left
    // out on purpose of the test, which is what makes its end short.
    if (sequence == PowerSequence::Program || sequence == PowerSequence::Check) {
        m_writer.OTPControlPower(0);
        SleepFor(m_status.GetWriteSleepTime());
    }
    // Step 2 with a read sleep ends every sequence, including the MTP one.
    m_writer.OTPControlPower(2);
    SleepFor(m_status.GetReadSleepTime());
}

// Common path of the operations that run a body section with chips: choose the select value, send
// the setting block, set the state, power up, run the actions, power down, clear the state and
// report the failed chips. The setting block must succeed before the state or the power is
// touched.
int32_t C_USBWriterAgent::RunOTP(const OTPRun& run, uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                 uint32_t* pdwFailICIndexMask, const char* pszInput, const char* pszOutput) {
    C_WriterDaughterBoardInfo* pBody = m_status.GetSelectedBody();
    int32_t i32Ret = engine::kAgentNotInitialized;
    uint16_t wSelect = run.wSelect;
    // A mask of 0x0C has bits 2 and 3 set, so chip 2 becomes the select value. A mask of 0, or one
    // with bits above 7 only, leaves kWholeGang in place and ends with kAgentNoChipSelected.
    if (pBody != nullptr && run.bFirstChip) {
        i32Ret = engine::kAgentNoChipSelected;
        wSelect = kWholeGang;
        for (uint16_t i = 0; i < kGangChips; ++i) {
            if (dwICIndexMask >> i & 1) {
                wSelect = i;
                break;
            }
        }
    }
    // The select value alone cannot tell a failed search, because several operations ask for the
    // whole gang on purpose; bFirstChip separates the two. i32Ret already holds the code that fits
    // the case.
    if (pBody == nullptr || (wSelect == kWholeGang && run.bFirstChip)) {
        engine::Log("<= int C_USBWriterAgent::%s(), i32Ret = %d", run.pszName, i32Ret);
        return i32Ret;
    }
    const bool bSoftwareVDD = m_status.GetSoftwareCtrlVDD() != 0;
    const bool bFirmwareVDD = m_status.GetMTPSetVDDInFirmware() != 0;
    // Leaves the setting block out only when both the operation and the body ask for it. The
    // fail-mask output is untouched if sending the block fails.
    if (!(run.bSettingSkippedForSoftwareVDD && bSoftwareVDD)) {
        // The setting block takes the low 16 bits of the mask, which cover the eight chips. Even
        // when one chip is selected, the full set of chosen chips goes out as the enable mask.
        i32Ret = OTPSetSetting(static_cast<uint16_t>(dwICIndexMask), wSelect, run.i32Mode, 0, 0);
        if (i32Ret != 0) {
            engine::Log("<= int C_USBWriterAgent::%s(), i32Ret = %d", run.pszName, i32Ret);
            return i32Ret;
        }
    }
    // Carries the files, the mask and the progress callback to the actions and collects the failed
    // chips from them, so it has to live until the mask is read below.
    C_WriterActionContext context(pszInput, pszOutput, dwICIndexMask, &m_status, pProgress);
    // The test must come before the cast, which would turn -1 into state 255.
    if (run.i32State != kNoState) {
        m_writer.SetOperationState(static_cast<uint8_t>(run.i32State));
    }
    const bool bSkipped = (run.bSkipForSoftwareVDD && bSoftwareVDD) || (run.bSkipForFirmwareVDD && bFirmwareVDD);
    // The MTP erase leaves only its power-up to the firmware.
    const bool bMTP = run.sequence == PowerSequence::MTP;
    // For the MTP erase the firmware switch suppresses the power-up here, while its table entry
    // leaves both skip switches false. Every other operation is governed by bSkipped alone.
    if (!bSkipped && !(bMTP && bFirmwareVDD)) {
        PowerOn(run.sequence);
    }
    // The result is kept rather than returned at once, because the power-down and the state reset
    // below must also run after a failed action.
    i32Ret = PerformWriterActions(&context, &pBody->GetActionList(run.section));
    // An MTP erase is powered down even when its power-up was left to the firmware. For the
    // others, power-down happens exactly when power-up did.
    if (!bSkipped || bMTP) {
        PowerOff(run.sequence);
    }
    // Also done for operations that set no state, so the next one starts from 0.
    m_writer.SetOperationState(0);
    // Written after success and failure alike, since a failed list may still have named its chips.
    // Calls that returned earlier leave the caller's value alone, so it should be set beforehand.
    if (pdwFailICIndexMask != nullptr) {
        *pdwFailICIndexMask = context.GetFailedMask();
    }
    engine::Log("<= int C_USBWriterAgent::%s(), i32Ret = %d", run.pszName, i32Ret);
    return i32Ret;
}

int32_t C_USBWriterAgent::WriteToSDC(const char* ptszFilePath, I_ProgressCallback* pProgress) {
    engine::Log("=> int C_USBWriterAgent::WriteToSDC(), ptszFilePath = %s", LogText(ptszFilePath));
    C_WriterDaughterBoardInfo* pBody = m_status.GetSelectedBody();
    int32_t i32Ret = engine::kAgentNotInitialized;
    if (pBody != nullptr) {
        // No chip takes part in filling the SD storage: the mask is 0, and neither a setting block
        // nor a power sequence is sent. That is why this operation does not go through RunOTP.
        C_WriterActionContext context(ptszFilePath, nullptr, 0, &m_status, pProgress);
        i32Ret = PerformWriterActions(&context, &pBody->GetActionList(BodyActionSection::WriteToSDC));
    }
    engine::Log("<= int C_USBWriterAgent::WriteToSDC(), i32Ret = %d", i32Ret);
    return i32Ret;
}

namespace {

using Section = BodyActionSection;

}  // namespace

// The name must be a string literal, because it is joined to the text around it at compile time.
// The calling method must have a parameter called dwICIndexMask.
#define FW_OTP_ENTRY(name) \
    engine::Log("=> int C_USBWriterAgent::" name "(), dwICIndexMask = 0x%08X", dwICIndexMask)
// Prints the parameter's own name through #file, so OTPVerifyData logs "ptszBinFileName = ..." and
// renaming the parameter changes the log text.
#define FW_OTP_ENTRY_FILE(name, file)                                                                   \
    engine::Log("=> int C_USBWriterAgent::" name "(), dwICIndexMask = 0x%08X, " #file " = %s", dwICIndexMask, \
                LogText(file))

int32_t C_USBWriterAgent::OTPProgramInfoFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                                 uint32_t* pdwFailICIndexMask, const char* ptszFilePath) {
    FW_OTP_ENTRY_FILE("OTPProgramInfoFromFile", ptszFilePath);
    // The run descriptions are static and const: built once, never changed, and shared by every
    // call. What varies from call to call goes to RunOTP as arguments.
    static const OTPRun run{"OTPProgramInfoFromFile", Section::OTPProgramInfo, false, 0, kProgramMode, 1,
                            PowerSequence::Program, false, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFilePath, nullptr);
}

int32_t C_USBWriterAgent::OTPEraseInfo(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                       uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY("OTPEraseInfo");
    // Runs with state 12 and no input file; the actions of the erase section get a null file name.
    static const OTPRun run{"OTPEraseInfo", Section::OTPErase, false, 0, kProgramMode, 12, PowerSequence::Program,
                            false, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, nullptr, nullptr);
}

int32_t C_USBWriterAgent::OTPEraseInfoFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                               uint32_t* pdwFailICIndexMask, const char* ptszFilePath) {
    FW_OTP_ENTRY_FILE("OTPEraseInfoFromFile", ptszFilePath);
    // Same section, state and power sequence as OTPEraseInfo; only the input file handed to the
    // actions is added. A change to one entry most likely belongs in the other too.
    static const OTPRun run{"OTPEraseInfoFromFile", Section::OTPErase, false, 0, kProgramMode, 12,
                            PowerSequence::Program, false, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFilePath, nullptr);
}

int32_t C_USBWriterAgent::MTPErase(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                   uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY("MTPErase");
    // Both skip switches stay false because RunOTP recognises this sequence and applies the
    // firmware switch to the power-up alone.
    static const OTPRun run{"MTPErase", Section::MTPErase, false, 0, kProgramMode, 12, PowerSequence::MTP, false,
                            false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, nullptr, nullptr);
}

int32_t C_USBWriterAgent::OTPProgramSecurityFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                                     uint32_t* pdwFailICIndexMask, const char* ptszFilePath) {
    FW_OTP_ENTRY_FILE("OTPProgramSecurityFromFile", ptszFilePath);
    // With software control of the supply the power sequence is left out, but the setting block is
    // still sent.
    static const OTPRun run{"OTPProgramSecurityFromFile", Section::OTPProgramSecurity, false, 0, kProgramMode, 15,
                            PowerSequence::Program, true, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFilePath, nullptr);
}

int32_t C_USBWriterAgent::OTPQuickLotNoCheckFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                                     uint32_t* pdwFailICIndexMask, const char* ptszFilePath) {
    FW_OTP_ENTRY_FILE("OTPQuickLotNoCheckFromFile", ptszFilePath);
    // Sets no operation state of its own, so the actions start with whatever state the command
    // layer holds.
    static const OTPRun run{"OTPQuickLotNoCheckFromFile", Section::OTPLotNoCheck, false, 0, kProgramMode, kNoState,
                            PowerSequence::Program, true, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFilePath, nullptr);
}

int32_t C_USBWriterAgent::OTPProgramFromSDC(const char* ptszFilePath, uint32_t dwICIndexMask,
                                            I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY_FILE("OTPProgramFromSDC", ptszFilePath);
    // Either body switch drops the power sequence. When it does run, it powers up as for other
    // programming but goes straight to step 2 at the end.
    static const OTPRun run{"OTPProgramFromSDC", Section::OTPProgram, false, 0, kProgramMode, 1,
                            PowerSequence::ProgramShortEnd, true, true};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFilePath, nullptr);
}

int32_t C_USBWriterAgent::OTPCheckID(const char* ptszFileName, uint32_t dwICIndexMask,
                                     I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY_FILE("OTPCheckID", ptszFileName);
    engine::Log(" ######### Start Check OTP ID ############ ");
    // The one entry that uses the last switch: with software control of the supply neither the
    // setting block nor the power steps are sent. With firmware control only the power steps are
    // left out.
    static const OTPRun run{"OTPCheckID", Section::OTPCheckID, false, 0, kReadMode, 17, PowerSequence::Check,
                            true, true, true};
    const int32_t i32Ret = RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszFileName, nullptr);
    engine::Log(" ######### End Check OTP ID ############ ");
    return i32Ret;
}

int32_t C_USBWriterAgent::OTPBlankCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress) {
    FW_OTP_ENTRY("OTPBlankCheck");
    // Selects the lowest chip of the mask, while the actions still see the whole mask. Failed
    // chips are not reported, so the caller learns only the overall result.
    static const OTPRun run{"OTPBlankCheck", Section::OTPBlankCheck, true, 0, kReadMode, 3, PowerSequence::Read,
                            false, true};
    return RunOTP(run, dwICIndexMask, pProgress, nullptr, nullptr, nullptr);
}

int32_t C_USBWriterAgent::OTPSecurityCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                           uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY("OTPSecurityCheck");
    // The whole gang is selected, so an empty mask is not refused here as it is in the operations
    // that pick the first chip.
    static const OTPRun run{"OTPSecurityCheck", Section::OTPSecurityCheck, false, kWholeGang, kReadMode, 15,
                            PowerSequence::Read, true, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, nullptr, nullptr);
}

int32_t C_USBWriterAgent::QuickOTPBlankCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                             uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY("QuickOTPBlankCheck");
    // Differs from OTPBlankCheck in three ways: it runs its own section, selects the whole gang
    // instead of one chip, and also drops the power sequence under software control. It reports
    // the failed chips as well.
    static const OTPRun run{"QuickOTPBlankCheck", Section::QuickOTPBlankCheck, false, kWholeGang, kReadMode, 3,
                            PowerSequence::Read, true, true};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, nullptr, nullptr);
}

int32_t C_USBWriterAgent::OTPUploadInfo(uint32_t dwICIndexMask, const char* ptszBinFileName,
                                        I_ProgressCallback* pProgress) {
    FW_OTP_ENTRY_FILE("OTPUploadInfo", ptszBinFileName);
    static const OTPRun run{"OTPUploadInfo", Section::OTPUploadInfo, true, 0, kReadMode, 4,
                            PowerSequence::ReadNoChipIndex, false, true};
    // The file is the destination here, so it goes in the output place and the input stays null.
    // Swapping the two would compile, as both are plain text pointers.
    return RunOTP(run, dwICIndexMask, pProgress, nullptr, nullptr, ptszBinFileName);
}

int32_t C_USBWriterAgent::OTPUpload(uint32_t dwICIndexMask, const char* ptszBinFileName,
                                    I_ProgressCallback* pProgress) {
    FW_OTP_ENTRY_FILE("OTPUpload", ptszBinFileName);
    engine::Log(" ***** Start Read OTP ID ***** ");
    // As OTPUploadInfo with another section, except that software control of the supply also drops
    // the power sequence.
    static const OTPRun run{"OTPUpload", Section::OTPUpload, true, 0, kReadMode, 4, PowerSequence::ReadNoChipIndex,
                            true, true};
    const int32_t i32Ret = RunOTP(run, dwICIndexMask, pProgress, nullptr, nullptr, ptszBinFileName);
    engine::Log(" ***** End Read OTP ID ***** ");
    return i32Ret;
}

int32_t C_USBWriterAgent::OTPVerifyData(uint32_t dwICIndexMask, const char* ptszBinFileName,
                                        I_ProgressCallback* pProgress) {
    FW_OTP_ENTRY_FILE("OTPVerifyData", ptszBinFileName);
    // The file is the input to compare against. Both switches are false, so the power sequence
    // runs whatever the body says about the supply.
    static const OTPRun run{"OTPVerifyData", Section::OTPVerify, true, 0, kReadMode, 2, PowerSequence::Read, false,
                            false};
    return RunOTP(run, dwICIndexMask, pProgress, nullptr, ptszBinFileName, nullptr);
}

int32_t C_USBWriterAgent::QuickOTPVerifyData(uint32_t dwICIndexMask, const char* ptszBinFileName,
                                             I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask) {
    FW_OTP_ENTRY_FILE("QuickOTPVerifyData", ptszBinFileName);
    // The gang version of OTPVerifyData: same state and power sequence, but its own section, the
    // whole gang selected and the failed chips passed back.
    static const OTPRun run{"QuickOTPVerifyData", Section::QuickOTPVerify, false, kWholeGang, kReadMode, 2,
                            PowerSequence::Read, false, false};
    return RunOTP(run, dwICIndexMask, pProgress, pdwFailICIndexMask, ptszBinFileName, nullptr);
}

// Writes from memory instead of running a body section, so it repeats the order of RunOTP by hand:
// setting block, state, power-up, work, power-down, state 0. A change to that order in one place
// has to be weighed in the other.
int32_t C_USBWriterAgent::OTPProgramSNFromBuffer(uint32_t dwICIndexMask, I_ProgressCallback* /*pProgress*/,
                                                 uint32_t* pdwFailICIndexMask, const uint8_t* pByteSN,
                                                 uint32_t dwSNSize, uint32_t dwStartAddress) {
    engine::Log("=> int C_USBWriterAgent::OTPProgramSNFromBuffer(), dwICIndexMask = 0x%08X, dwSNSize = %u, "
                "dwStartAddress = 0x%08X",
                dwICIndexMask, dwSNSize, dwStartAddress);
    int32_t i32Ret = engine::kAgentNotInitialized;
    if (m_status.GetSelectedBody() != nullptr) {
        // The arguments are checked only once a body is known to be selected, so a missing body
        // wins over a null buffer or a size of 0. The setting block goes out only when both checks
        // pass.
        i32Ret = pByteSN == nullptr || dwSNSize == 0 ? engine::kAgentInvalidParameter
                                                     : OTPSetSetting(static_cast<uint16_t>(dwICIndexMask), 0,
                                                                     kProgramMode, 0, 0);
    }
    if (i32Ret != 0) {
        engine::Log("<= int C_USBWriterAgent::OTPProgramSNFromBuffer(), i32Ret = %d", i32Ret);
        return i32Ret;
    }
    // From here on there is no early return, so the power-down and the state reset below are
    // reached whatever the write gives.
    m_writer.SetOperationState(1);
    PowerOn(PowerSequence::Program);
    // The start address and the size go through as given, with memory selector 3, the value the
    // legacy reads use for OTP.
    i32Ret = m_writer.USB_WriteData(kOpLegacy, kSubBufferToOTP, pByteSN, dwSNSize, dwStartAddress, 3,
                                    kSectorsPerCommand, true, true, 0, nullptr);
    // The chips the write failed on, as the action sections report theirs.
    const uint32_t dwFailed = m_writer.GetDeviceStatus(2) & dwICIndexMask;
    // The status word was read before this step, while the write's outcome was still current.
    // Masking keeps only chips the caller chose: a status of 0x0005 with a mask of 0x0003 reports
    // 0x0001.
    PowerOff(PowerSequence::Program);
    m_writer.SetOperationState(0);
    // Reached after a failed write too, so the caller can see which chips it concerns. The early
    // return above leaves the value unwritten.
    if (pdwFailICIndexMask != nullptr) {
        *pdwFailICIndexMask = dwFailed;
    }
    engine::Log("<= int C_USBWriterAgent::OTPProgramSNFromBuffer(), i32Ret = %d", i32Ret);
    return i32Ret;
}
