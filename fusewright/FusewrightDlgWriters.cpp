// The writer list: the title with the writers found and their state, and the commands that fit.
#include "engine/FusewrightAgent.h"
#include "fusewright/FusewrightDlg.h"
#include "fusewright/ProgramLog.h"

using namespace fusewright;

namespace fusewright {

// Callers see this text as the window title, so blanks count: a non-empty suffix is expected to
// bring its own leading blank. State 4 leaves out both count and suffix, and a state outside 1 to
// 5 gives an empty title. Text beyond 511 characters is cut.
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

int CFusewrightDlg::EnumDevice() {
    Log(1, "=> CFusewrightDlg::EnumDevice()");
    // While the firmware upgrade runs, the count, the title, the commands and the pending-change
    // flag all stay as they are.
    if (m_bFirmwareUpgradeRunning) {
        return 1;
    }
    m_bDeviceChangePending = false;
    // The conditional applies to the whole "or": either unauthorized status is enough for the
    // suffix.
    const std::string suffix =
        m_pAgent->GetBodyUnauthorizedStatus() || m_pAgent->GetUsingFirmwareUnauthorizedStatus() ? " (Unauthorized)" : "";
    m_bNormalModeConnected = 0;
    // The writers are counted here; their identification (ISP, PowerKey, firmware) comes with the
    // writer-process identification.
    m_i32WriterCount = m_USBWriterAgent.GetFusewrightDeviceCount();
    // Exactly one writer counts as connected. With none, or with two, the state is 4, so the title
    // reads "(Disconnect)" and the normal-mode flag stays 0.
    const int state = m_i32WriterCount == 1 ? 1 : 4;
    m_bNormalModeConnected = state == 1 || state == 3 || state == 5;
    setWindowTitle(QString::fromStdString(WriterTitle(state, m_strTitle, m_i32WriterCount, suffix)));
    // Only a writer in ISP mode takes the ISP branch; several writers just leave the commands off.
    if (!m_bNormalModeConnected && state == 2 && m_i32WriterCount > 0 && !m_pAgent->GetDownloadProcessFlag()) {
        OnInitUIDialog(0);
        for (int id : {ID_AD_TRIM, ID_SERIAL_NUMBER_GENERATOR, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OSC_TRIM,
                       ID_LOW_VDD_VERIFY, ID_EXT_BRIDGE, ID_SET_CHARGE_TIME, ID_SET_WRITER_ID}) {
            EnableMenuItemAndRedraw(id, false);
        }
        EnableMenuItemAndRedraw(ID_ISP_MODE, true);
        RunISPModeMessage();
    } else if (!m_bNormalModeConnected) {
        OnInitUIDialog(0);
    } else {
        // A connected writer is not enough for normal mode: while the download process flag is
        // set, the window is initialised with 0.
        OnInitUIDialog(m_i32WriterCount > 0 && !m_pAgent->GetDownloadProcessFlag());
    }
    if (state == 5) {
        RunUpdateDFUProcess();
    }
    Log(1, "<= CFusewrightDlg::EnumDevice(), i32RetVal = 0x%08x", 1);
    return 1;
}
