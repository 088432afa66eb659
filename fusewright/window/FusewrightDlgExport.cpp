// The main window's export to mass production: the export dialog runs modally over the window's
// engine objects; what it changes in the set-up stays after it closes.
#include "fusewright/dialogs/FusewrightExportDlg.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"

using fusewright::Log;

void CFusewrightDlg::OnBtnExport() {
    Log(1, "=> CFusewrightDlg::OnBtnExport()");
    CFusewrightExportDlg dialog(m_pAgent, m_pCommon, m_pWriterProcess, nullptr);
    dialog.SetModalRunner(m_RunModal);
    dialog.SetInfoUpdater([this] { UpdateInfoPage(1); });
    RunModal(dialog);
    Log(1, "<= CFusewrightDlg::OnBtnExport()");
}
