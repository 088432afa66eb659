// The writer list: the title with the writers found and their state, the calibration warning and
// the writer-ID check of a single writer, the commands that fit the state, and the hand-over of a
// writer in ISP mode or with the wrong firmware to its run.

#include "engine/agent/FusewrightAgent.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"

using namespace fusewright;

namespace fusewright {

std::string WriterTitle(int state, const std::string& title, int count, const std::string& suffix) {
    char text[512];
    switch (state) {
    case 1:
    case 5:
        if (suffix.empty()) {
            std::snprintf(text, sizeof text, "%s (Connected: %d)", title.c_str(), count);
        } else {
            std::snprintf(text, sizeof text, "%s (Connected: %d) - %s%s", title.c_str(), count, "", suffix.c_str());
        }
        return text;
    case 2:
        std::snprintf(text, sizeof text, "%s (Connected: %d) - ISP Mode%s%s", title.c_str(), count, "", suffix.c_str());
        return text;
    case 3:
        std::snprintf(text, sizeof text, "%s (Connected: %d) - (PowerKey)%s%s", title.c_str(), count, "",
                      suffix.c_str());
        return text;
    case 4:
        std::snprintf(text, sizeof text, "%s (Disconnect) %s", title.c_str(), "");
        return text;
    default:
        return {};
    }
}

}  // namespace fusewright

namespace {

// The body a writer without calibration data is switched to.
constexpr char kCalibrationBody[] = "WTR_KVOLT";

}  // namespace

void CFusewrightDlg::CheckCalibrationAndWriterID() {
    if (!m_pWriterProcess->IsWriterCalibrated()) {
        const std::string serial(m_pWriterProcess->GetWriterSerialNumber());
        if (!base::EqualNoCase(serial, m_strCalibrationWarnedSerial)) {
            // Stored before the body switch, whose own refresh must not warn again.
            m_strCalibrationWarnedSerial = serial;
            platform::ShowMessageBox("Fusewright device is not calibrated, please contact with Quorvane!", "",
                                     platform::MB_ICONEXCLAMATION);
            ChangeBodySetting(C_CLString(kCalibrationBody), 1, 1);
        }
    }
    C_CLString id;
    m_pWriterProcess->GetWriterID(id);
    m_bWriterIDPresent = id.empty() ? 0 : 1;
    EnableMenuItemAndRedraw(ID_SET_WRITER_ID, !m_bWriterIDPresent);
}

int CFusewrightDlg::SendPrivateMessage(uint32_t message) {
    if (m_MessageFilter && m_MessageFilter(message)) {
        return 0;
    }
    switch (message) {
    case WM_ISP_MODE_NOTICE: return RunISPModeMessage();
    case WM_FIRMWARE_UPGRADE: return RunUpdateDFUProcess();
    default: return 0;
    }
}

int CFusewrightDlg::EnumDevice() {
    Log(1, "=> CFusewrightDlg::EnumDevice()");
    if (m_bFirmwareUpgradeRunning) {
        // The upgrade resets the writer; the changes that causes start nothing.
        Log(1, "<= CFusewrightDlg::EnumDevice(), i32RetVal = 0x%08x", 1);
        return 1;
    }
    m_bDeviceChangePending = false;
    const std::string suffix =
        m_pAgent->GetBodyUnauthorizedStatus() || m_pAgent->GetUsingFirmwareUnauthorizedStatus() ? " (Unauthorized)" : "";
    m_bNormalModeConnected = 0;
    int32_t count = 0;
    uint32_t model = 0;
    const int32_t state = m_pWriterProcess->IdentifyWriter(count, model);
    m_i32WriterCount = count;
    m_dwWriterModelValue = model;
    m_bNormalModeConnected = state == C_WriterProcess::kWriterReady || state == C_WriterProcess::kWriterPowerKey ||
                             state == C_WriterProcess::kWriterNeedsFirmware;
    const std::string title = WriterTitle(state, m_strTitle, m_i32WriterCount, suffix);

    if ((state == C_WriterProcess::kWriterReady || state == C_WriterProcess::kWriterPowerKey) &&
        m_i32WriterCount == 1) {
        CheckCalibrationAndWriterID();
    }
    setWindowTitle(QString::fromStdString(title));

    const bool idle = m_i32WriterCount > 0 && !m_pAgent->GetDownloadProcessFlag();
    if (!m_bNormalModeConnected && state == C_WriterProcess::kWriterInIspMode && idle) {
        // Only a writer in ISP mode takes this branch: several writers (state 4 with a count above
        // one) just leave the commands off, without the ISP notice.
        OnInitUIDialog(0);
        for (int id : {ID_AD_TRIM, ID_SERIAL_NUMBER_GENERATOR, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OSC_TRIM,
                       ID_LOW_VDD_VERIFY, ID_EXT_BRIDGE, ID_SET_CHARGE_TIME, ID_SET_WRITER_ID}) {
            EnableMenuItemAndRedraw(id, false);
        }
        EnableMenuItemAndRedraw(ID_ISP_MODE, true);
        SendPrivateMessage(WM_ISP_MODE_NOTICE);
    } else if (!m_bNormalModeConnected) {
        OnInitUIDialog(0);
    } else {
        OnInitUIDialog(idle);
    }
    if (state == C_WriterProcess::kWriterNeedsFirmware) {
        SendPrivateMessage(WM_FIRMWARE_UPGRADE);
    }
    Log(1, "<= CFusewrightDlg::EnumDevice(), i32RetVal = 0x%08x", 1);
    return 1;
}
