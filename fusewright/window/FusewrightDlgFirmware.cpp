// The firmware upgrade: a writer whose firmware differs from the one the program expects gets the
// writer firmware image (part DFU_BIN) through the window's download engine, is reset, and the
// program ends so that the user restarts it with the upgraded writer.
#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

// Carries out one firmware upgrade as a single blocking sequence: it makes sure a body is
// selected, downloads the image, resets the writer, reports and closes the window. The running
// flag of the window and the download flag of the agent are raised before the work starts. A
// failed download and a failed reset share one result and one message. Success and failure alike
// end in OnClose; only a missing body description leaves the window open.
constexpr char kCaption[] = "Fusewright";

}  // namespace

// Returns 0 on every path, so a caller learns nothing of the outcome from it. With no writer or
// more than one connected, nothing is downloaded and no message appears.
int CFusewrightDlg::RunUpdateDFUProcess() {
    Log(2, "=> CFusewrightDlg::RunUpdateDFUProcess()");
    C_FusewrightAgent& agent = *m_pAgent;
    if (m_USBWriterAgent.GetFusewrightDeviceCount() == 1) {
        m_bFirmwareUpgradeRunning = 1;
        agent.SetDownloadProcessFlag(1);
        TextList names;
        names.Add(C_CLString("DFU_BIN"));
        uint32_t result = 0;
        // Kept apart from result, which is still 0 when no description file is found and would
        // then read as success.
        bool ran = true;
        {
            C_ProgressAgent progress;
            progress.ShowProgressText("Fusewright upgrade the firmware ...");
            progress.SetProgressPos(0);
            if (agent.GetBodyInfo() == nullptr) {
                TextList files;
                agent.GetDeviceInfoList(files);
                if (files.GetCount() == 0) {
                    ran = false;
                } else {
                    m_WriterInfo.ReloadDeviceInfoFile(files.GetAt(0).c_str());
                    agent.SetBodyInfo(
                        m_WriterInfo.GetDaughterBoardCount() > 0 ? m_WriterInfo.GetDaughterBoard(0) : nullptr,
                        1, 0);
                }
            }
            if (ran) {
                I_QVUsbDeviceInfo* info = m_USBWriterAgent.USB_GetFusewrightDeviceInfo(0);
                // Copied into a string of its own, since both the download and the later reset use
                // it; a missing device entry or serial number becomes an empty string.
                const std::string serial =
                    info != nullptr && info->GetSerialNumber() != nullptr ? info->GetSerialNumber() : "";
                result = RunNORMALModeProcess(&names, serial.c_str(), 0, &progress);
                if (result == 0) {
                    // The reset's code replaces the download's 0, so a failed reset also reaches
                    // the failure message below.
                    result = static_cast<uint32_t>(m_USBWriterAgent.FusewrightDeviceReset(serial.c_str()));
                    if (result == 0) {
                        platform::ShowMessageBox(
                            "Device firmware upgrade (DFU) successfully. Please power off then on the device. Press "
                            "OK to exit the application.",
                            kCaption, platform::MB_ICONINFORMATION);
                        OnClose();
                    }
                }
            }
        }
        if (!ran) {
            // Without a body description there is nothing to build the image with; the window
            // follows device changes again.
            m_bFirmwareUpgradeRunning = 0;
            Log(2, "**** FAIL: No body description file to upgrade the firmware with. ****");
            platform::ShowMessageBox(
                "The Fusewright's firmware cannot be upgraded: no body description file was found in DeviceInfo.",
                kCaption, platform::MB_ICONERROR);
        } else if (result != 0) {
            platform::ShowMessageBox(
                "Device firmware upgrade (DFU) failed. Please RESRT the Fusewright Device to retry it. Press OK to "
                "exit the application.",
                kCaption, platform::MB_ICONERROR);
            OnClose();
        }
    }
    Log(2, "<= CFusewrightDlg::RunUpdateDFUProcess()");
    // Also runs after OnClose, so the agent must still exist when that call returns.
    agent.SetDownloadProcessFlag(0);
    return 0;
}
