// The main window's Upload command: the Read/Upload dialog, which runs the window's download run
// with Upload selected first (the set-up goes into the writer with the target part held back, the
// writer's on-line step reads the chip into it, and the run reads it into the agent).
#include <QDialog>
#include <utility>

#include "fusewright/dialogs/FusewrightUploadDlg.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"

using namespace fusewright;

void CFusewrightDlg::OnBtnUpload() {
    Log(1, "=> CFusewrightDlg::OnBtnUpload()");
    UploadWindowHooks hooks;
    // The download run of the window, which reads the chip back when Upload is chosen.
    hooks.runDownload = [this](const TextList& parts, const char* serial, int32_t online,
                               I_ProgressCallback* progress) {
        return RunNORMALModeProcess(&parts, serial, online, progress);
    };
    hooks.initUI = [this](int bIsNormalMode) { OnInitUIDialog(bIsNormalMode); };
    hooks.enumDevice = [this] { EnumDevice(); };
    hooks.updateInfo = [this] { UpdateInfoPage(1); };
    hooks.clearStatus = [] {
        if (CFusewrightStatusInfoDlg* status = CFusewrightStatusInfoDlg::Instance()) {
            status->ClearStatus();
        }
    };
    FusewrightUploadDlg dialog(m_pAgent, m_pCommon, std::move(hooks));
    RunModal(dialog);
    Log(1, "<= CFusewrightDlg::OnBtnUpload()");
}
