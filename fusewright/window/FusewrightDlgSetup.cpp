// The main window's set-up commands: body selection, the operation-mode presets, on-line and
// standalone mode, the firmware checks, the writer list and the entry points of the runs and
// dialogs that other parts of the program carry out.
#include <QAction>

#include "engine/actions/OperationModes.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/dialogs/SelectBodyDlgNew.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightInfoDlg.h"
#include "platform/PathCase.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"
#include "platform/qt/DeviceEventSource.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";

// An empty path counts as absent. The path is resolved without regard to case, so the spellings
// "Firmware/" and "FIRMWARE/" used in this file reach the same folder on a case-sensitive file
// system.
bool Exists(const std::string& path) {
    return !path.empty() && foundation::FileExists(platform::ResolvePathNoCase(path).c_str()) != 0;
}

}  // namespace

// ---- Operation modes and on-line / standalone mode ----

int CFusewrightDlg::SecureByRule() const {
    // Answers for presets whose secure value is 2: 0 when GetSecureEnable is non-zero, otherwise
    // whatever the agent reports for the loaded file.
    return m_pAgent->GetSecureEnable() == 0 ? m_pAgent->GetBinFileHasSecureEnable() : 0;
}

// Gives every mode item the same mark, so a caller that selects one mode clears them all here
// first and then marks its own. The oscillator trim is switched off as well, whatever the
// argument.
int CFusewrightDlg::OnInitOperationModeChecked(int bOperationModeChecked) {
    Log(1, "=> CFusewrightDlg::OnInitOperationModeChecked(), bOperationModeChecked = %d", bOperationModeChecked);
    for (int id : kOperationModeIds) {
        CheckMenuItemAndRedraw(id, bOperationModeChecked);
    }
    // Hands the agent its own frequency and percentages back with the last argument 0, which turns
    // the trim off without losing the values.
    m_pAgent->SetOSCTrim(m_pAgent->GetOSCTrimFrequency(), m_pAgent->GetOSCTrimPercentPositive(),
                         m_pAgent->GetOSCTrimPercentNegative(), 0);
    CheckMenuItemAndRedraw(ID_OSC_TRIM, false);
    Log(1, "<= CFusewrightDlg::OnInitOperationModeChecked()");
    return 1;
}

// Needs an index from 0 to 9 and, for a preset with the oscillator trim, a selected body, because
// body is dereferenced without a test. The resets come first so that nothing of the earlier mode
// survives; the preset's trim and actions are then written over them.
void CFusewrightDlg::ApplyOperationMode(int index) {
    const engine::OperationModePreset& preset = engine::kOperationModePresets[index];
    OnInitActions(0);
    OnInitOperationModeChecked(0);
    CheckMenuItemAndRedraw(kOperationModeIds[index], true);
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    if (preset.osc) {
        // A default index outside the body's list leaves the oscillator trim off.
        const TextList& percents = body->GetOSCTrimPercentList();
        const int defaultIndex = body->GetOSCTrimPercentDefaultIndex();
        // With a list of three, default index 2 takes the last entry and uses it as both the
        // positive and the negative limit; index 3 fails the test and the trim stays off as the
        // reset above left it.
        if (defaultIndex < percents.GetCount()) {
            const C_CLString percent = percents.GetAt(defaultIndex);
            m_pAgent->SetOSCTrim(body->GetOSCTrimFrequency(), percent, percent, 1);
            CheckMenuItemAndRedraw(ID_OSC_TRIM, true);
        } else {
            Log(2, "**** The OSC trim default index %d is outside the list of %d. ****", defaultIndex,
                percents.GetCount());
        }
    }
    m_pAgent->SetEraseAction(preset.erase);
    m_pAgent->SetBlankCheckAction(preset.blank);
    m_pAgent->SetProgramAction(preset.program);
    m_pAgent->SetVerifyAction(preset.verify);
    // A preset value of 0 or 1 is passed on as it is; 2 is no action value but a request to let
    // SecureByRule decide.
    m_pAgent->SetSecureAction(preset.secure == 2 ? SecureByRule() : preset.secure);
}

// Turns a menu id into its position in kOperationModeIds, which is also the preset's index, so the
// two tables must keep the same order. SelectBody calls this too, to apply a body's default mode.
void CFusewrightDlg::OnMenuBtnOperationMode(int id) {
    int index = 0;
    while (index < 10 && kOperationModeIds[index] != id) {
        ++index;
    }
    // The search ran through all ten entries, so the id is not a mode command and nothing changes.
    if (index == 10) {
        return;
    }
    if (m_pAgent->GetBodyInfo() == nullptr) {
        platform::ShowMessageBox("Must be selected body !!", kCaption, platform::MB_OK);
        return;
    }
    ApplyOperationMode(index);
    UpdateInfoPage(1);
}

// A body that enables upload needs a writer connected in normal mode. For other bodies, or none,
// bit 2 of the special option flag decides: a flag of 6 allows upload, 5 does not.
bool CFusewrightDlg::UploadAllowed() const {
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    if (body != nullptr && body->GetScribeIIEnableUpload() != 0) {
        return m_bNormalModeConnected != 0;
    }
    return (m_pAgent->GetSpecialOptionFlag() & 2) != 0;
}

// The agent is told first because the status page is laid out for the mode. Both marks are then
// read back from the agent, so exactly one of the two is set.
void CFusewrightDlg::SetOnlineMode(int bEnable) {
    m_pAgent->SetOnlineModeEnable(bEnable);
    RelayoutStatusPage();
    CheckMenuItemAndRedraw(ID_ON_LINE, m_pAgent->GetOnlineModeEnable());
    CheckMenuItemAndRedraw(ID_OFF_LINE, !m_pAgent->GetOnlineModeEnable());
}

// Enters on-line mode and drops what it does not support: serial numbers, program limit and OTP
// LED. The mode change comes first and stands even when no body is selected; only the steps that
// depend on a body are then left out.
void CFusewrightDlg::OnMenuBtnOnLineMode() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnOnLineMode()");
    C_FusewrightAgent& agent = *m_pAgent;
    SetOnlineMode(1);
    // Serial numbers take the program limit and the OTP LED number with them, so all three are
    // cleared here. The test comes before any clearing, as it reads the setting being removed.
    if (agent.GetSerialNumberAction()) {
        agent.SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
        agent.SetProgramTimeLimit(0, 0);
        agent.SetOTPLEDNumber(0, 0);
        platform::ShowMessageBox("The serial number feature is not supported for on-line mode.", kCaption,
                                 platform::MB_OK);
    }
    if (agent.GetProgramTimeLimitAction()) {
        agent.SetProgramTimeLimit(0, 0);
        agent.SetOTPLEDNumber(0, 0);
        platform::ShowMessageBox("The program limit feature is not supported for on-line mode.", kCaption,
                                 platform::MB_OK);
    }
    for (int id : {ID_SERIAL_NUMBER_GENERATOR, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OTP_LED}) {
        EnableMenuItemAndRedraw(id, false);
    }
    // The marks are cleared separately because disabling an entry is a different call from
    // unchecking it, and the settings behind these entries have just been dropped.
    for (int id : {ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OTP_LED}) {
        CheckMenuItemAndRedraw(id, false);
    }
    C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
    if (body == nullptr) {
        platform::ShowMessageBox("Please select the body!", kCaption, platform::MB_OK);
        return;
    }
    m_bExportEnabled = 0;
    SetToolBarButtonState(ID_EXPORT, false, false);
    SetToolBarButtonState(ID_UPLOAD, UploadAllowed(), false);
    const std::string name(agent.GetBodyName());
    // The search starts at the second character, so a name such as "ZK58A" matches while one that
    // begins with "K58" does not. The message also needs bit 2 of the page mode value: 3 passes, 1
    // does not.
    const bool k5x = name.find("K58", 1) != std::string::npos || name.find("K55", 1) != std::string::npos;
    if (k5x && (body->GetScribeIIPageModeForce() & 2) != 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "The %s recommends using a Q+ 5V adapter (Part No. KRM38-V-71) for the power of this device.",
                      name.c_str());
        platform::ShowMessageBox(text, kCaption, platform::MB_OK);
    }
    // The loaded file is opened again only after the mode has been stored, so OpenBinFile works
    // with the new mode. With no file path this is skipped.
    if (!agent.GetFilePath().empty()) {
        OpenBinFile(agent.GetFilePath());
    }
    UpdateInfoPage(1);
    RefreshToolBar(ID_STANDALONE_SETTING, "Auto-Run");
    Log(1, "<= CFusewrightDlg::OnMenuBtnOnLineMode()");
}

// Returns to standalone mode and offers the entries again as far as the body supports them.
// Settings that on-line mode cleared are not restored; the user has to enter them again.
void CFusewrightDlg::OnMenuBtnOffLineMode() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnOffLineMode()");
    C_FusewrightAgent& agent = *m_pAgent;
    SetOnlineMode(0);
    C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
    // Without a body the mode is already switched, but the menu entries, the toolbar and the
    // information page stay as they are, and no message is shown.
    if (body == nullptr) {
        return;
    }
    m_bExportEnabled = 1;
    if (body->GetSupportSerialNumber() != 0) {
        EnableMenuItemAndRedraw(ID_SERIAL_NUMBER_GENERATOR, true);
        EnableMenuItemAndRedraw(ID_SERIAL_NUMBER_READER, true);
    }
    if (body->GetProgramLimit() == 1) {
        EnableMenuItemAndRedraw(ID_PROGRAM_LIMIT, true);
        EnableMenuItemAndRedraw(ID_OTP_LED, true);
    }
    SetToolBarButtonState(ID_EXPORT, ExportAllowed(), false);
    SetToolBarButtonState(ID_UPLOAD, UploadAllowed(), false);
    if (!agent.GetFilePath().empty()) {
        OpenBinFile(agent.GetFilePath());
    }
    UpdateInfoPage(1);
    RefreshToolBar(ID_STANDALONE_SETTING, "Standalone Setting");
    Log(1, "<= CFusewrightDlg::OnMenuBtnOffLineMode()");
}

// ---- Body selection ----

uint32_t CFusewrightDlg::ReadBodyDescription(const C_CLString& BodyName, int bIsNormalMode,
                                             BodyDescription& Found) {
    Log(2, "=> CFusewrightDlg::ReadBodyDescription(), BodyName = %s, bIsNormalMode = %d", BodyName.c_str(),
        bIsNormalMode);
    // Emptied first, so that after a failed search the caller holds no body, which
    // RefuseBodyForSetUp then refuses.
    Found = BodyDescription();
    TextList files;
    m_pAgent->GetDeviceInfoList(files);
    // Outside normal mode the body of that name is taken when there is one, else the first file.
    int chosen = -1;
    for (int i = 0; i < files.GetCount() && chosen < 0; ++i) {
        // Case is ignored and the first match ends the loop, so with two files of the same name
        // the earlier one in the list is taken.
        if (base::EqualNoCase(std::string(m_pCommon->GetFileName(files.GetAt(i), false)), std::string(BodyName))) {
            chosen = i;
        }
    }
    // With three files and an unknown name, normal mode fails below, while the other mode goes on
    // with file 0. An empty list fails in both.
    if (chosen < 0 && !bIsNormalMode && files.GetCount() > 0) {
        chosen = 0;
    }
    if (chosen < 0) {
        Log(2, "**** FAIL: No body %s is installed. ****", BodyName.c_str());
        return 0xA0000001;
    }
    Found.file = files.GetAt(chosen);
    Found.body = std::make_unique<C_WriterDaughterBoardInfo>();
    // The load's outcome is not judged here: a return of 0 means a file was chosen, not that it
    // was read. Callers look at the load status or BodyUnreadText before relying on the values.
    Found.body->Load(Found.file.c_str());
    Log(2, "<= CFusewrightDlg::ReadBodyDescription(), file = %s", Found.file.c_str());
    return 0;
}

// Judges a description before it replaces the selected body and changes neither the agent nor the
// selection. A missing body and a refused code size are left for the caller to report; only an
// unread description shows a message here.
uint32_t CFusewrightDlg::RefuseBodyForSetUp(const BodyDescription& Found) {
    const C_WriterDaughterBoardInfo* body = Found.body.get();
    if (body == nullptr) {
        return engine::kProcessBodyFileLoadFailed;
    }
    if (body->GetLoadStatus() == BodyFileStatus::CodeSizeRefused) {
        Log(2, "**** FAIL: %s: the body's code size is refused. ****", Found.file.c_str());
        return engine::kProcessBodyFileLoadFailed;
    }
    const std::string unread =
        engine::BodyUnreadText(std::string(m_pCommon->GetFileName(Found.file, false)), *body);
    if (!unread.empty()) {
        Log(2, "**** FAIL: %s ****", unread.c_str());
        platform::ShowMessageBox(unread + "\nThe set-up stays as it was.", kCaption,
                                 platform::MB_ICONEXCLAMATION);
        // Tells the caller that the user has been informed, so that no second message follows for
        // the same failure.
        m_bBodyFailureShown = true;
        return engine::kProcessBodyFileLoadFailed;
    }
    return 0;
}

// Looks the name up and selects the body only if one is found, so a failed search leaves the
// earlier body in place. The result is 0xA0000001 for no match, otherwise that of SelectBody.
uint32_t CFusewrightDlg::ChangeBodySetting(const C_CLString& BodyName, int bIsNormalMode,
                                           int bInitParameter) {
    Log(2, "=> CFusewrightDlg::ChangeBodySetting(), BodyName = %s, bIsNormalMode = %d, bInitParameter = %d",
        BodyName.c_str(), bIsNormalMode, bInitParameter);
    // Cleared for each attempt, because SelectBody only ever sets it; a value left from an earlier
    // failure would suppress the message in OnBtnSelectBody.
    m_bBodyFailureShown = false;
    // A name no body bears changes nothing.
    BodyDescription found;
    if (const uint32_t r = ReadBodyDescription(BodyName, bIsNormalMode, found); r != 0) {
        return r;
    }
    const uint32_t result = SelectBody(std::move(found), bIsNormalMode, bInitParameter);
    Log(2, "<= CFusewrightDlg::ChangeBodySetting(), i32RetVal = 0x%08X", result);
    return result;
}

// Makes the description the current body. It hands the body to the agent, looks for its firmware,
// sets menus and toolbar by its abilities, applies its defaults if asked, and finally judges
// whether it is verified. Found is taken by value because its body is given away; from then on the
// window holds only a plain pointer to it.
uint32_t CFusewrightDlg::SelectBody(BodyDescription Found, int bIsNormalMode, int bInitParameter) {
    Log(2, "=> CFusewrightDlg::SelectBody(), file = %s", Found.file.c_str());
    C_FusewrightAgent& agent = *m_pAgent;
    m_bLoadFileEnabled = 0;
    agent.SetBodyUnauthorizedStatus(0);
    const C_CLString file = Found.file;
    m_pSelectedBody = m_WriterInfo.AdoptDeviceInfo(std::move(Found.body));
    if (bIsNormalMode && m_pSelectedBody != nullptr &&
        m_pSelectedBody->GetLoadStatus() == BodyFileStatus::CodeSizeRefused) {
        // A body whose memory no writer holds is not taken: nothing may be sized by it. The earlier
        // body is let go, so no body stays selected. Outside normal mode (the ISP download) the
        // first file is taken as it is, a refused one with its code size of 0.
        Log(2, "**** FAIL: %s: the body's code size is refused. ****", file.c_str());
        m_pSelectedBody = nullptr;
        // The agent is given null too, so that it and the window agree that no body is selected,
        // and the information page is cleared to match.
        agent.SetBodyInfo(nullptr, bIsNormalMode, 0);
        m_pInfoPage->ClearInfo(1);
        EnumDevice();
        return engine::kProcessBodyFileLoadFailed;
    }
    m_bLoadFileEnabled = 1;
    // Has to come before the steps below, which read through the agent: GetBodyName for the
    // prefix, and GetBodyInfo when the default mode is applied.
    agent.SetBodyInfo(m_pSelectedBody, bIsNormalMode, bInitParameter);
    C_WriterDaughterBoardInfo* body = m_pSelectedBody;
    if (body == nullptr) {
        return 0xA0000001;
    }
    // A body named "ZT300A/ZT300B" gives "ZT300A", so its own firmware is looked for as
    // ZT300A_Main and ZT300A_Sub.
    const std::string prefix = FirstPiece(agent.GetBodyName(), "/");

    const std::string firmware = m_strProgramFolder + "Firmware/";
    // The extension is the outer loop, so a .bin under either name comes before a .hdb under the
    // body's own name. If only ZT300A_Main.hdb and the fallback's .bin exist, the fallback's name
    // is returned. The result carries no extension.
    const auto find = [&](const std::string& byPrefix, const std::string& byName) -> std::optional<std::string> {
        for (const char* ext : {".bin", ".hdb"}) {
            for (const std::string& name : {byPrefix, byName}) {
                if (!name.empty() && Exists(firmware + name + ext)) {
                    return name;
                }
            }
        }
        return std::nullopt;
    };
    std::string mainBase = body->GetScribeIIFirmwareFile();
    // A body that names no firmware file of its own falls back on the agent's standard one; the
    // second file below follows the same pattern.
    if (mainBase.empty()) {
        mainBase = m_pCommon->GetFileName(agent.GetStandardFirmwareFilePath(), false);
    }
    std::string subBase = body->GetScribeIIMultiBin0FilePath();
    if (subBase.empty()) {
        subBase = m_pCommon->GetFileName(agent.GetMultiBin0FilePath(), false);
    }
    const std::optional<std::string> mainName = find(prefix + "_Main", mainBase);
    const std::optional<std::string> subName = find(prefix + "_Sub", subBase);
    // Outside normal mode the selection ends here: menus, default mode, verification and messages
    // belong to normal mode only.
    if (!bIsNormalMode) {
        return 0;
    }

    agent.SetUsingFirmwareUnauthorizedStatus(0);
    uint32_t version = 0;
    // The missing names are tested first, since dereferencing an empty optional is undefined and
    // || stops at the first true term. One missing or unverified file is enough to set the status.
    if (!mainName || !subName || CheckFirmwareIsIllegalOrNot(C_CLString(*mainName), &version) ||
        CheckFirmwareIsIllegalOrNot(C_CLString(*subName), &version)) {
        agent.SetUsingFirmwareUnauthorizedStatus(1);
    }

    OnIntiSettingEnable(0);
    OnIntiSettingChecked(0);
    EnableMenuItemAndRedraw(ID_SAVE_CONFIGURATION, true);
    SetToolBarButtonState(ID_SELECT_BODY, !body->GetDisableSelectBodyFunction(), false);
    EnableMenuItemAndRedraw(ID_SELECT_BODY_MENU, !body->GetDisableSelectBodyFunction());
    SetToolBarButtonState(ID_LOAD_FILE, !body->GetDisableLoadFileFunction(), false);
    EnableMenuItemAndRedraw(ID_LOAD_FILE_MENU, !body->GetDisableLoadFileFunction());
    SetToolBarButtonState(ID_STANDALONE_SETTING, !body->GetDisableDownloadFunction(), false);
    SetToolBarButtonState(ID_READ_SETTING, !body->GetDisableReadSettingFunction(), false);
    SetToolBarButtonState(ID_EXPORT, ExportAllowed(), false);
    SetToolBarButtonState(ID_UPLOAD, body->GetScribeIIEnableUpload() ? m_bNormalModeConnected != 0 : false, false);
    EnableMenuItemAndRedraw(ID_AD_TRIM, body->GetADTrimValSetupEn() == 1);
    // On-line mode does not support serial numbers, so the body's support alone is not enough to
    // offer these entries.
    const bool serial = body->GetSupportSerialNumber() != 0 && !agent.GetOnlineModeEnable();
    EnableMenuItemAndRedraw(ID_SERIAL_NUMBER_GENERATOR, serial);
    EnableMenuItemAndRedraw(ID_SERIAL_NUMBER_READER, serial);
    EnableMenuItemAndRedraw(ID_PROGRAM_LIMIT, body->GetProgramLimit() == 1);
    EnableMenuItemAndRedraw(ID_LOAD_MTP_FILE, body->GetBlockInfoSize() > 0);
    // All modes are enabled first; the loop below then takes away single ones. In the reverse
    // order this call could offer them again.
    OnInitOperationModeEnable(1);

    const TextList& percents = body->GetOSCTrimPercentList();
    if (body->GetOSCTrimFrequency() > 0 && percents.GetCount() > 0) {
        // A default index outside the list takes no percentage, as a body without one.
        const int index = body->GetOSCTrimPercentDefaultIndex();
        const C_CLString percent = index < percents.GetCount() ? percents.GetAt(index) : C_CLString();
        // The values are stored with the trim off; a mode whose preset includes the trim, or the
        // setting dialog, may turn it on later.
        agent.SetOSCTrim(body->GetOSCTrimFrequency(), percent, percent, 0);
        EnableMenuItemAndRedraw(ID_OSC_TRIM, body->GetEnableOSCTrimSetting() != 0);
    } else {
        agent.SetOSCTrim(agent.GetOSCTrimFrequency(), agent.GetOSCTrimPercentPositive(),
                         agent.GetOSCTrimPercentNegative(), 0);
        EnableMenuItemAndRedraw(ID_OSC_TRIM, false);
    }
    // The modes whose preset asks for an action the body cannot run are not offered.
    for (int mode = 0; mode < engine::kOperationModeCount; ++mode) {
        if (!engine::OperationModeAllowed(*body, mode)) {
            EnableMenuItemAndRedraw(kOperationModeIds[mode], false);
        }
    }
    EnableMenuItemAndRedraw(ID_OFF_LINE, true);
    EnableMenuItemAndRedraw(ID_ON_LINE, body->GetScribeIIDisableOnlineMode() == 0);

    if (bInitParameter) {
        OnInitOperationModeChecked(0);
        const int mode = body->GetScribeIIOperationMode();
        // Values up to 9 are mode indexes: 3 marks the fourth mode and runs its command, which
        // writes the preset's actions into the agent. A larger value means no default mode, so the
        // actions are cleared and only the blank check follows the body.
        if (mode <= 9) {
            CheckMenuItemAndRedraw(kOperationModeIds[mode], true);
            OnMenuBtnOperationMode(kOperationModeIds[mode]);
        } else {
            agent.SetEraseAction(0);
            agent.SetBlankCheckAction(static_cast<int32_t>(body->GetSetDefaultBlankCheckActionEnable()));
            agent.SetProgramAction(0);
            agent.SetVerifyAction(0);
            agent.SetSecureAction(0);
            agent.SetExtBridgeAction(0);
        }
    }
    // Comes after the default mode has been applied: a body may fix its mode and still keep the
    // user from choosing another.
    if (body->GetDisableOperationModeFunction()) {
        OnInitOperationModeEnable(0);
    }
    OnInitOptionToolEnable(body->GetScribeIIEnableOptionTool() != 0);
    // An empty string means that the body has no second voltage to verify at. Menu state, mark and
    // agent value are set together in both branches, so that none keeps the earlier body's state.
    if (body->GetScribe2ReadVdd2()[0] != '\0') {
        const int32_t lowVdd = body->GetLowVDDVerifyDefaultEnable() != 0;
        EnableMenuItemAndRedraw(ID_LOW_VDD_VERIFY, true);
        CheckMenuItemAndRedraw(ID_LOW_VDD_VERIFY, lowVdd);
        agent.SetLowVDDVerifyStatus(lowVdd);
    } else {
        EnableMenuItemAndRedraw(ID_LOW_VDD_VERIFY, false);
        CheckMenuItemAndRedraw(ID_LOW_VDD_VERIFY, false);
        agent.SetLowVDDVerifyStatus(0);
    }
    EnableMenuItemAndRedraw(ID_SET_CHARGE_TIME, body->GetDisableSettingVDDTargetBoardChargeTime() != 1);
    EnableMenuItemAndRedraw(ID_EXT_BRIDGE, agent.GetExtBridgeEnable() != 0);

    agent.SetBodyUnauthorizedStatus(0);
    TextList supported;
    agent.GetSupportBodyList(supported);
    bool listed = false;
    for (int i = 0; i < supported.GetCount() && !listed; ++i) {
        // Compared with the first piece of the name only, and case counts here, unlike in the
        // search for the description file.
        listed = std::string(supported.GetAt(i)) == prefix;
    }
    TextList plain;
    m_WriterInfo.GetDeviceNameList(plain);
    bool readPlain = false;
    for (int i = 0; i < plain.GetCount() && !readPlain; ++i) {
        // A ".dev" entry for this body makes it unverified even when the agent lists it as
        // supported.
        readPlain = std::string(plain.GetAt(i)) == prefix + ".dev";
    }
    // A description that could not be read (a missing file or one not deciphered) gives a body of
    // defaults: unverified for this selection only, as the next one may read it.
    const std::string unreadText =
        engine::BodyUnreadText(std::string(m_pCommon->GetFileName(file, false)), *body);
    const bool unread = !unreadText.empty();
    // Any one of the three reasons is enough. The status was reset above, so it describes this
    // selection and not the one before.
    if (!listed || readPlain || unread) {
        agent.SetBodyUnauthorizedStatus(1);
    }

    EnumDevice();
    RelayoutStatusPage();
    // At most one of the two messages is shown. The unread description comes first because it
    // names the cause, and the flag keeps callers from adding their own.
    if (unread) {
        Log(2, "**** FAIL: %s ****", unreadText.c_str());
        platform::ShowMessageBox(unreadText + "\nThis body is unverified until its description is read.",
                                 kCaption, platform::MB_ICONEXCLAMATION);
        m_bBodyFailureShown = true;
    } else if (agent.GetBodyUnauthorizedStatus() || agent.GetUsingFirmwareUnauthorizedStatus()) {
        platform::ShowMessageBox("This body is unverified. Please contact with Quorvane!", kCaption,
                                 platform::MB_ICONEXCLAMATION);
    }
    UpdateInfoPage(1);
    if (body->GetScribe2SupportType1() != 0 && body->GetScribeIISupportTypeSelBodyHintMsg()[0] != '\0') {
        CFusewrightHardwareTypeHintDlg hint(m_pAgent, m_pCommon, body->GetScribeIISupportTypeSelBodyHintMsg(), "",
                                            this);
        RunModal(hint);
    }
    Log(2, "<= CFusewrightDlg::SelectBody()");
    // A body of defaults is nothing a set-up may be applied to or checked against: a load or a
    // read-back that asked for it ends here, as for a body that cannot be taken.
    return unread ? engine::kProcessBodyFileLoadFailed : 0;
}

void CFusewrightDlg::OnBtnSelectBody() {
    Log(1, "=> CFusewrightDlg::OnBtnSelectBody()");
    CSelectBodyDlgNew dialog(m_pAgent, m_pCommon, m_strProgramFolder, this);
    if (RunModal(dialog) == platform::IDOK) {
        // An unknown name changes nothing; a body that cannot be taken is a failed load.
        const uint32_t result = ChangeBodySetting(C_CLString(dialog.GetSelectedName()), 1, 1);
        // Only a failed load is reported, and only if SelectBody has not already done so. A name
        // that was not found returns another code and passes silently.
        if (result == engine::kProcessBodyFileLoadFailed && !m_bBodyFailureShown) {
            platform::ShowMessageBox(std::string(ProcessResultText(result)), kCaption, platform::MB_OK);
        }
    }
    Log(1, "<= CFusewrightDlg::OnBtnSelectBody()");
}

// ---- Firmware checks ----

namespace {

enum class FirmwareFiles { None, Both, BinOnly, HdbOnly };

// Sorts a firmware name by which of its two files exist. The .hdb path is handed back resolved,
// whatever the outcome, so that the caller can open it with the spelling on disk.
FirmwareFiles Classify(const std::string& base, std::string& hdb) {
    hdb = platform::ResolvePathNoCase(base + ".hdb");
    const bool hasHdb = Exists(hdb);
    const bool hasBin = Exists(base + ".bin");
    return hasHdb && hasBin ? FirmwareFiles::Both
           : hasBin         ? FirmwareFiles::BinOnly
           : hasHdb         ? FirmwareFiles::HdbOnly
                            : FirmwareFiles::None;
}

// Starts at zero, so a field the decoder does not fill reads as not an HDB file, no kind and
// version 0.
struct HdbInfo {
    uint32_t isHdb = 0, kind = 0, version = 0;
};

HdbInfo Decode(CFusewrightCommon& common, const std::string& path) {
    HdbInfo info;
    tagWriterInfoRecord record{};
    uint32_t isWriterHdb = 0;
    common.GetFusewrightHDBDecodeInfo(C_CLString(path), &info.isHdb, &record, &isWriterHdb, &info.kind, &info.version);
    return info;
}

}  // namespace

// Checks every firmware file in the agent's version list and shows one message for all that fail.
// A name with neither file on disk is skipped, not reported. The return value is 0 even when files
// fail; the outcome is in the message and in the FoundVersion entries stored back in the agent.
uint32_t CFusewrightDlg::ConfirmFirmwareVersion() {
    Log(2, "=> CFusewrightDlg::ConfirmFirmwareVersion()");
    tagVersionListInfo list;
    m_pAgent->GetVersionListInfo(list);
    std::string names;
    int unverified = 0;
    for (uint32_t i = 0; i < list.dwCount && i < list.FileName.size(); ++i) {
        if (list.FileName[i].empty()) {
            continue;
        }
        const std::string base = m_strProgramFolder + "FIRMWARE/" + std::string(list.FileName[i]);
        std::string hdb;
        const FirmwareFiles files = Classify(base, hdb);
        if (files == FirmwareFiles::None) {
            continue;
        }
        bool verified = false;
        uint32_t found = 0;
        // Only a .hdb standing alone can be verified. If a .bin exists, with or without a .hdb,
        // the entry fails with a found version of 0.
        if (files == FirmwareFiles::HdbOnly) {
            uint32_t sum = 0;
            m_pCommon->GetCheckSumByteBase(C_CLString(hdb), &sum);
            // A matching checksum settles it without decoding. Otherwise the version decides: if
            // the list has 0x0102 and the file 0x0101, the entry fails and 0x0101 is recorded.
            // With equal versions the file must still be an HDB of kind 0x108.
            if (sum == list.CheckSum[i]) {
                verified = true;
            } else {
                const HdbInfo info = Decode(*m_pCommon, hdb);
                if (info.version != list.HDBVersion[i]) {
                    found = info.version;
                } else {
                    verified = info.isHdb && info.kind == 0x108;
                }
            }
        }
        if (!verified) {
            std::fprintf(stderr, "strFilePath = %s\n", base.c_str());
            list.FoundVersion[i] = found;
            names += std::string(list.FileName[i]) + "\n";
            ++unverified;
        }
    }
    // The list is a local copy, so the found versions reach the agent only through this call.
    m_pAgent->SetVersionListInfo(list);
    if (unverified > 0) {
        const std::string text =
            std::string(unverified == 1 ? "Following listed firmware file is unverified"
                                        : "Following listed firmware files are unverified") +
            " and it might lead to improper results when used. Please contact with Quorvane!\n\n" + names;
        Log(2, "**** Firmware verison fail, i32RetVal = 0x%08X ****", 0u);
        platform::ShowMessageBox(text, kCaption, platform::MB_ICONEXCLAMATION | platform::MB_TOPMOST);
    }
    Log(2, "<= CFusewrightDlg::ConfirmFirmwareVersion(), i32RetVal = 0x%08X", 0u);
    return 0;
}

// Returns 0 for a verified file and 1 for everything else, including a name that is not in the
// list. The first entry with exactly this name decides. There is no checksum shortcut as in
// ConfirmFirmwareVersion: the file must decode, have the right kind and carry the listed version.
int CFusewrightDlg::CheckFirmwareIsIllegalOrNot(const C_CLString& strFirmwareFileName, uint32_t* dwFileVersion) {
    Log(2, "=> CFusewrightDlg::CheckFirmwareIsIllegalOrNot(), strFirmwareFileName = %s", strFirmwareFileName.c_str());
    tagVersionListInfo list;
    m_pAgent->GetVersionListInfo(list);
    int result = 1;
    for (uint32_t i = 0; i < list.dwCount && i < list.FileName.size(); ++i) {
        if (std::string(list.FileName[i]) != std::string(strFirmwareFileName)) {
            continue;
        }
        std::string hdb;
        if (Classify(m_strProgramFolder + "FIRMWARE/" + std::string(strFirmwareFileName), hdb) !=
            FirmwareFiles::HdbOnly) {
            break;
        }
        const HdbInfo info = Decode(*m_pCommon, hdb);
        if (!info.isHdb) {
            Log(2, "**** The file: %s fail, it's not a HDB file or the HDB format of Fusewright. ****", hdb.c_str());
        } else if (info.kind != 0x108) {
            Log(2, "**** The file: %s fail, it's not a HDB format of Fusewright. ****", hdb.c_str());
        } else if (info.version != list.HDBVersion[i]) {
            // Written only on a version mismatch, and the pointer may be null; in all other cases
            // the caller's value stays, so it should be initialised beforehand.
            if (dwFileVersion != nullptr) {
                *dwFileVersion = info.version;
            }
            Log(2, "**** The file: %s fail. the versions are mismatch, which are (0x%08X) and 0x%08X. ****",
                strFirmwareFileName.c_str(), info.version, list.HDBVersion[i]);
        } else {
            result = 0;
        }
        break;
    }
    Log(2, "<= CFusewrightDlg::CheckFirmwareIsIllegalOrNot(), dwFileVersion = 0x%08x, bRetVal = 0x%08X",
        dwFileVersion != nullptr ? *dwFileVersion : 0u, static_cast<uint32_t>(result));
    return result;
}

int CFusewrightDlg::RunISPModeMessage() {
    Log(2, "=> CFusewrightDlg::RunISPModeMessage()");
    platform::ShowMessageBox(
        "Fusewright is in  ISP mode.\nIf ISP is needed, please select [Main menu] -> [Help] -> [ISP Mode].", kCaption,
        platform::MB_ICONINFORMATION);
    Log(2, "<= CFusewrightDlg::RunISPModeMessage()");
    return 0;
}

// ---- Writer list and device changes ----

int CFusewrightDlg::OnDeviceChangedMsg(uint32_t event) {
    Log(1, "=> CFusewrightDlg::OnDeviceChangedMsg(), wParam = 0x%08x", event);
    // Only arrival and completed removal affect the writer list; other events are logged and
    // answered with 1 as well.
    if (event == platform::qt::kDeviceArrival || event == platform::qt::kDeviceRemoveComplete) {
        // A change during a download is looked at once the run has ended and refreshes the list.
        if (m_pAgent->GetDownloadProcessFlag()) {
            // Only a flag is kept, so several changes during one run lead to a single later
            // refresh.
            m_bDeviceChangePending = true;
        } else {
            EnumDevice();
        }
    }
    Log(1, "<= CFusewrightDlg::OnDeviceChangedMsg()");
    return 1;
}
