// The main window's setting menu: the six setting dialogs, made once with the window, and the
// entries that run the setting flow over them.
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/dialogs/FusewrightADTrimDlg.h"
#include "fusewright/dialogs/FusewrightConfirmDlg.h"
#include "fusewright/dialogs/FusewrightExtBridgeDlg.h"
#include "fusewright/dialogs/FusewrightOSCTrimDlg.h"
#include "fusewright/dialogs/FusewrightOTPLEDDlg.h"
#include "fusewright/dialogs/FusewrightSerialNumberDlg.h"
#include "fusewright/dialogs/FusewrightTimeLimitDlg.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"

using fusewright::SettingEntry;

// Holds the six setting dialogs by value, so they live and die together. They are given the window
// as parent but are not separate heap objects, so they have to be destroyed before Qt deletes the
// window's children.
struct CFusewrightDlg::SettingDialogs {
    FusewrightADTrimDlg adTrim;
    FusewrightOSCTrimDlg oscTrim;
    FusewrightSerialNumberDlg serialNumber;
    CFusewrightTimeLimitDlg programLimit;
    FusewrightOTPLEDDlg otpLed;
    FusewrightExtBridgeDlg extBridge;

    SettingDialogs(C_FusewrightAgent* agent, CFusewrightCommon* common, C_WriterProcess* process,
                   QWidget* parent)
        : adTrim(agent, parent),
          oscTrim(agent, parent),
          serialNumber(agent, common, process, parent),
          programLimit(agent, parent),
          otpLed(agent, common, parent),
          extBridge(agent, common, parent) {}

    // Maps a menu entry to its dialog. The reference points into this struct, so it must not be
    // kept past DestroySettingDialogs.
    QDialog& Of(SettingEntry entry) {
        switch (entry) {
            case SettingEntry::ADTrim:
                return adTrim;
            case SettingEntry::OSCTrim:
                return oscTrim;
            case SettingEntry::SerialNumberReader:
                return serialNumber;
            case SettingEntry::ProgramLimit:
                return programLimit;
            case SettingEntry::OTPLED:
                return otpLed;
            case SettingEntry::ExtBridge:
                return extBridge;
        }
        // Reached only by a value outside the enumerators above; a new entry needs its own case or
        // it would open the AD trim dialog.
        return adTrim;
    }
};

// The updater captures the window and reads m_pInfoPage only when it is called, so the information
// page must exist by the time a dialog reports a change, not yet here.
void CFusewrightDlg::CreateSettingDialogs() {
    m_pSettingDialogs = new SettingDialogs(m_pAgent, m_pCommon, m_pWriterProcess, this);
    const auto update = [this] { UpdateInfoPage(1); };
    m_pSettingDialogs->adTrim.SetInfoUpdater(update);
    m_pSettingDialogs->oscTrim.SetInfoUpdater(update);
    m_pSettingDialogs->serialNumber.SetInfoUpdater(update);
    m_pSettingDialogs->programLimit.SetInfoUpdater(update);
    m_pSettingDialogs->otpLed.SetInfoUpdater(update);
    m_pSettingDialogs->extBridge.SetInfoUpdater(update);
}

void CFusewrightDlg::DestroySettingDialogs() {
    delete m_pSettingDialogs;
    // Clearing the pointer makes a second call harmless, as deleting null does nothing.
    m_pSettingDialogs = nullptr;
}

// The flow itself lives in RunSettingMenuEntry; the hooks are its only way back to the window.
// They capture this window and are built anew for each run. CreateSettingDialogs must have run,
// since the dialog hook dereferences m_pSettingDialogs.
void CFusewrightDlg::RunSettingMenu(SettingEntry entry) {
    fusewright::SettingMenuHooks hooks;
    hooks.isOnlineMode = [this] { return m_pAgent->GetOnlineModeEnable() != 0; };
    hooks.checkMenuItem = [this](int id, bool checked) { CheckMenuItemAndRedraw(id, checked); };
    hooks.runSettingDialog = [this](SettingEntry which) { m_RunModal(m_pSettingDialogs->Of(which)); };
    hooks.runConfirm = [this](int type) {
        // Unlike the setting dialogs, a confirmation is made for each question, so no earlier
        // answer carries over. The result is read before the dialog goes out of scope.
        CFusewrightConfirmDlg confirm(type);
        m_RunModal(confirm);
        return confirm.GetResult();
    };
    hooks.updateInfo = [this] { UpdateInfoPage(1); };
    fusewright::RunSettingMenuEntry(entry, *m_pAgent, hooks);
    // Qt has toggled the command's mark before the flow ran; whatever path the flow took, the
    // marks show the features as the agent holds them.
    CheckSettingMarks();
}

void CFusewrightDlg::CheckSettingMarks() {
    // The namespace qualifier is required: inside the class the bare name finds this member
    // instead of the free function.
    fusewright::CheckSettingMarks(*m_pAgent,
                                  [this](int id, bool checked) { CheckMenuItemAndRedraw(id, checked); });
}

void CFusewrightDlg::OnMenuBtnADTrim() {
    RunSettingMenu(SettingEntry::ADTrim);
}
void CFusewrightDlg::OnMenuBtnOSCTrim() {
    RunSettingMenu(SettingEntry::OSCTrim);
}
void CFusewrightDlg::OnMenuBtnSerialNumberReader() {
    RunSettingMenu(SettingEntry::SerialNumberReader);
}
void CFusewrightDlg::OnMenuBtnProgramLimit() {
    RunSettingMenu(SettingEntry::ProgramLimit);
}
void CFusewrightDlg::OnMenuBtnOTPLED() {
    RunSettingMenu(SettingEntry::OTPLED);
}
void CFusewrightDlg::OnMenuBtnExtBridge() {
    RunSettingMenu(SettingEntry::ExtBridge);
}
