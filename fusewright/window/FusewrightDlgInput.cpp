// The main window's two commands that ask one value through the input box: the target board's
// charge time and the writer ID of the connected writer.
#include <QDialog>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright/dialogs/FusewrightInputDlg.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/UiService.h"

using namespace fusewright;


// Both commands run a modal input box through RunModal and act only if it was accepted; cancelling
// changes nothing. The charge time goes straight to the agent and the info page is refreshed. The
// writer ID goes through the writer process, which can refuse it, so that command also reports the
// outcome.
void CFusewrightDlg::OnMenuBtnSetChargeTime() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnSetChargeTime()");
    CFusewrightInputDlg box(QStringLiteral("Enter the charge time for target board (in ms)."), 0, 0,
                            QString::number(m_pAgent->GetVDDTargetBoardChargeTime()));
    RunModal(box);
    if (box.result() == QDialog::Accepted) {
        const int32_t value = foundation::DecimalToInt(box.GetInputText().toStdString().c_str());
        // Keeps the low 16 bits only: 65535 passes unchanged, while 70000 becomes 70000 - 65536 =
        // 4464.
        m_pAgent->SetVDDTargetBoardChargeTime(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
        UpdateInfoPage(1);
    }
    Log(1, "<= CFusewrightDlg::OnMenuBtnSetChargeTime(), wChargeTime = %u",
        static_cast<unsigned>(m_pAgent->GetVDDTargetBoardChargeTime()));
}

void CFusewrightDlg::OnMenuBtnSetWriterID() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnSetWriterID()");
    constexpr char kCaption[] = "Set Writer ID";
    const std::unique_ptr<CFusewrightInputDlg> box = CFusewrightInputDlg::MakeWriterIdBox();
    RunModal(*box);
    // Stays 0 when the box is cancelled, so a 0 in the closing log line does not prove that an ID
    // was set.
    uint32_t dwRetVal = 0;
    if (box->result() == QDialog::Accepted) {
        // The ID stays out of the log.
        dwRetVal = m_pWriterProcess->SetWriterID(C_CLString(box->GetWriterIdText()));
        if (dwRetVal != 0) {
            platform::ShowMessageBox("Input Data is failed, please check!", kCaption,
                                     platform::MB_ICONEXCLAMATION);
        } else {
            // Only success marks the ID as present and disables the menu item; after a refusal
            // both stay as they were, so the user can try again.
            m_bWriterIDPresent = 1;
            EnableMenuItemAndRedraw(ID_SET_WRITER_ID, false);
            platform::ShowMessageBox("Set Writer ID Completed!", kCaption, platform::MB_ICONINFORMATION);
        }
    }
    Log(1, "<= CFusewrightDlg::OnMenuBtnSetWriterID(), dwRetVal = 0x%08X", dwRetVal);
}
