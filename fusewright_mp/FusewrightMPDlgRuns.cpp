// The mass-production window's writer runs, one worker thread at a time: the download of the
// package into the writer, the read-back of a writer's settings into a configuration file and the
// firmware upgrade; and the status callback every run reports through.
//
// The worker works on the engine objects only. Its reports go to the writer list's queue; the
// boxes and the file dialog it needs are shown on the user-interface thread while it waits; what
// a run changes in the window when it ends (controls, the writer list, a close that was asked for
// meanwhile) is done on the user-interface thread once the worker has ended.
#include <QPushButton>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "device/DeviceLog.h"
#include "device/ProgressCallback.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartNameList.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ProcessErrorText.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"
#include "outside/quorvusb/QVUsbApi.h"
#include "platform/Clock.h"
#include "platform/UiService.h"

using namespace fusewright_mp;

namespace {

// Indices into the loaded message table, which Text() looks up. The gaps belong to the table's
// layout, so renumbering an entry would fetch a different message. StatusCallback uses the first
// three as default texts when a report brings none of its own.
enum Entry : int {
    kDownloadCompleted = 0,
    kDownloadError = 1,
    kDownloading = 2,
    kLoadFileFail = 3,
    kDownloadSuccessTime = 4,
    kUserCancel = 5,
    kReadSettingFail = 6,
    kParsingData = 7,
    kReadSettingCompleted = 8,
    kUpgradeFailed = 21,
    kUpgradeSucceeded = 22,
    kBodyNotFound = 26,
};

// The last status report, program-wide.
std::mutex g_lastStatusMutex;
// Both values are touched only under the mutex and hold the last report that passed
// StatusCallback's range check; a refused report leaves them as they were.
uint32_t g_lastStatusCode = 0;
S_ProgressInfo g_lastStatusProgress;

// The engine's progress as status reports of code 3.
class StatusProgress final : public I_ProgressCallback {
public:
    // Keeps a plain pointer to the caller's record, which must outlive this object; WriteToWriter
    // makes the sink on its stack for one engine call.
    explicit StatusProgress(S_ProgressInfo* progress) : progress_(progress) {}
    int32_t SetProgressPos(int32_t percent) override {
        // A negative percentage counts as 0, since the unsigned cast would turn -1 into a huge
        // position. A value above 100 is passed on, and StatusCallback then drops the report.
        progress_->dwPosition = static_cast<uint32_t>(percent < 0 ? 0 : percent);
        CFusewrightMPDlg::StatusCallback(progress_, kStatusProgress, "");
        return 0;
    }
    // Nothing is shown here: a failed download reaches the row through the engine's return code,
    // which the run turns into its own failure report.
    void ReportError(tagProgressErrorInfo*) override {}
    void SetProgressText(const char*) override {}

private:
    S_ProgressInfo* progress_;
};

// The position is stored in the shared record, not just sent, so a later report that passes the
// record's own dwPosition keeps the row where the last step left it.
void Report(S_ProgressInfo* progress, uint32_t position, uint32_t code, const std::string& text) {
    progress->dwPosition = position;
    CFusewrightMPDlg::StatusCallback(progress, code, text.c_str());
}

}  // namespace

// Copies code and progress under one lock, so the pair comes from the same report even while a
// worker is reporting.
void CFusewrightMPDlg::LastStatus(uint32_t& code, S_ProgressInfo& progress) {
    std::lock_guard<std::mutex> lock(g_lastStatusMutex);
    code = g_lastStatusCode;
    progress = g_lastStatusProgress;
}

// Runs on the caller's thread, usually the worker, so it touches no widget itself: row changes go
// through the list's queue and boxes through CallOnUi.
void CFusewrightMPDlg::StatusCallback(S_ProgressInfo* progress, uint32_t code, const char* text) {
    Log(2, "=> CFusewrightMPDlg::StatusCallback(), dwStatusCode = %u, dwPosition = %u, ptszText = %s", code,
        progress != nullptr ? progress->dwPosition : 0u, text != nullptr ? text : "");
    const device::ExitLog exitLine([] { Log(2, "<= CFusewrightMPDlg::StatusCallback()"); });
    // Out-of-range reports are dropped whole: with a position of 101 the row, the last status and
    // the failure mark all stay unchanged.
    if (progress == nullptr || progress->dwTotal > 100 || progress->dwPosition > 100) {
        return;
    }
    {
        // Recorded before the window is looked up and before the code is judged, so LastStatus
        // also sees reports made without a window and those with reserved codes.
        std::lock_guard<std::mutex> lock(g_lastStatusMutex);
        g_lastStatusCode = code;
        g_lastStatusProgress = *progress;
    }
    CFusewrightMPDlg* window = MainWindow();
    if (window == nullptr) {
        return;
    }
    int entry = 0;
    uint32_t color = kColorBlack;
    switch (code) {
    case kStatusSuccess:
    case kStatusFinalSuccess: entry = kDownloadCompleted, color = kColorGreen; break;
    case kStatusFailure:
    case kStatusFinalFailure: entry = kDownloadError, color = kColorRed; break;
    case kStatusProgress: entry = kDownloading, color = kColorBlack; break;
    default: return;  // reserved codes
    }
    // OnWorkerFinished reads this mark to decide whether the failed row must outlive the refresh.
    // RunWorker clears it at the start of the next run.
    if (code == kStatusFailure || code == kStatusFinalFailure) {
        window->m_bRunFailed = true;
    }
    // An empty text selects the code's default message, so the engine's bare percentage reports
    // appear with the downloading text.
    const std::string shown = text != nullptr && *text != '\0' ? std::string(text) : window->Text(entry);
    window->m_pList->QueueRowStatus(*progress, shown, color);
    if (code == kStatusFinalSuccess || code == kStatusFinalFailure) {
        const unsigned icon = code == kStatusFinalSuccess ? platform::MB_ICONINFORMATION : platform::MB_ICONERROR;
        // The lambda may capture the text by reference only because this call waits until the box
        // is closed. The close request after it is queued before RunWorker queues
        // OnWorkerFinished, which therefore finds it set.
        window->CallOnUi([&shown, icon] { platform::ShowMessageBox(shown, "", platform::MB_OK | icon | platform::MB_TOPMOST); },
                         true);
        // The program closes once the run has ended.
        window->CallOnUi([window] { window->m_bCloseAfterWorker = true; }, false);
    }
}

// ---- Starting and ending a run ----

void CFusewrightMPDlg::OnBtnSetting() {
    Log(1, "=> CFusewrightMPDlg::OnBtnSetting()");
    // The order matters: during a run the click is ignored before either check can show a message
    // or talk to the writer. Both checks must give exactly 1.
    if (!m_bWorkerRunning.load() && CheckWriterID(true) == 1 && CheckHardwareType() == 1) {
        StartDownloadThread();
    }
    Log(1, "<= CFusewrightMPDlg::OnBtnSetting()");
}

void CFusewrightMPDlg::OnBtnReadSetting() {
    Log(1, "=> CFusewrightMPDlg::OnBtnReadSetting()");
    if (!m_bWorkerRunning.load()) {
        StartReadSettingThread();
    }
    Log(1, "<= CFusewrightMPDlg::OnBtnReadSetting()");
}

int CFusewrightMPDlg::OnFirmwareUpgradeMsg() {
    // A request that arrives during a run is dropped, not remembered; the result is 0 either way.
    if (!m_bWorkerRunning.load()) {
        StartFirmwareUpgradeThread();
    }
    return 0;
}

int CFusewrightMPDlg::StartDownloadThread() {
    // This start changes the agent and the controls before StartWorker is reached, so it needs its
    // own check; otherwise a refused start would leave the controls disabled under another run.
    if (!m_bWorkerRunning.load()) {
        // The window's part of the run's start, before the worker exists.
        m_pAgent->SetDownloadProcessFlag(1);
        EnableControls(false, false);
        StartWorker(&CFusewrightMPDlg::DownloadThread);
    }
    return 1;
}

int CFusewrightMPDlg::StartReadSettingThread() {
    StartWorker(&CFusewrightMPDlg::ReadSettingThread);
    return 1;
}

int CFusewrightMPDlg::StartFirmwareUpgradeThread() {
    StartWorker(&CFusewrightMPDlg::FirmwareUpgradeThread);
    return 1;
}

void CFusewrightMPDlg::StartWorker(void (CFusewrightMPDlg::*run)()) {
    if (m_bWorkerRunning.load()) {
        return;  // one run at a time
    }
    // Set before the thread exists, so no second start can slip in between. Assigning to a
    // joinable std::thread would end the program; OnWorkerFinished prevents that by joining before
    // it clears this flag.
    m_bWorkerRunning = true;
    m_Worker = std::thread([this, run] { RunWorker(run); });
}

std::string CFusewrightMPDlg::FirstWriterSerial() {
    I_QVUsbDeviceInfo* info = m_USBWriterAgent.USB_GetFusewrightDeviceInfo(0);
    // A missing writer and a missing serial number both give an empty string. The text is copied,
    // so the caller does not depend on the device record.
    return info != nullptr && info->GetSerialNumber() != nullptr ? info->GetSerialNumber() : "";
}

void CFusewrightMPDlg::RunWorker(void (CFusewrightMPDlg::*run)()) {
    // These plain flags need no lock: they are written on the worker and read on the
    // user-interface thread only after the join.
    m_bRestoreControls = false;
    m_bRefreshAtEnd = false;
    m_bClearDownloadFlag = false;
    m_bRunFailed = false;
    (this->*run)();
    // Queued without waiting, because OnWorkerFinished joins this very thread; waiting for it here
    // would block both threads for good.
    CallOnUi([this] { OnWorkerFinished(); }, false);
}

// Runs on the user-interface thread as the last part of every run. The running flag falls only
// near the end, so until then the button handlers still refuse a new run.
void CFusewrightMPDlg::OnWorkerFinished() {
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
    if (m_bRestoreControls) {
        EnableControls(true, false);
    }
    if (m_bClearDownloadFlag) {
        m_pAgent->SetDownloadProcessFlag(0);
    }
    // A request to save the download image that came during the run is carried out now, so the
    // agent's setting does not change under the worker. It forces a refresh.
    if (m_bDebugSaveAfterWorker) {
        m_bDebugSaveAfterWorker = false;
        m_pAgent->SetDebugSaveFileStatus(1);
        m_bRefreshAtEnd = true;
    }
    // Both requests are read before the postponed one is cleared. Only a refresh that was
    // postponed during the run may show messages; the run's own refresh stays silent.
    const bool refresh = m_bRefreshAtEnd || m_bRefreshAfterWorker;
    const bool showMessages = m_bRefreshAfterWorker;
    m_bRefreshAfterWorker = false;
    if (refresh && !m_bCloseAfterWorker) {
        // The mark is up only for the length of this refresh, so later refreshes are not taken for
        // the end of a failed run.
        m_bKeepFailedRow = m_bRunFailed.load();
        RefreshWriterList(showMessages);
        m_bKeepFailedRow = false;
    }
    // Cleared before done(), since a close while a worker counts as running is put off until the
    // worker has ended.
    m_bWorkerRunning = false;
    if (m_bCloseAfterWorker) {
        done(QDialog::Rejected);
    }
}

// ---- The download ----

void CFusewrightMPDlg::DownloadThread() {
    Log(1, "=> CFusewrightMPDlg::DownloadThread()");
    C_FusewrightAgent& agent = *m_pAgent;
    // Set before the first exit, so that a package that fails to load or a missing writer also
    // gives back the controls, clears the agent's download flag and refreshes the list.
    m_bRestoreControls = true;
    m_bClearDownloadFlag = true;
    m_bRefreshAtEnd = true;
    m_USBWriterAgent.SetFusewrightVidPid();
    const int32_t count = m_USBWriterAgent.GetFusewrightDeviceCount();
    // The package is loaded afresh for each download. This comes before the writer count is
    // judged, so a load failure is reported even with no writer connected.
    if (LoadMassProductionPackage() != 0) {
        Report(&m_Progress, m_Progress.dwPosition, kStatusFailure, Text(kLoadFileFail));
        Log(1, "<= CFusewrightMPDlg::DownloadThread()");
        return;
    }
    // Only a single connected writer is served; with none or several the run ends without a status
    // report.
    if (count != 1) {
        Log(1, "<= CFusewrightMPDlg::DownloadThread()");
        return;
    }
    // Queued because the flag belongs to the user-interface thread.
    CallOnUi([this] { m_bWriterIdMismatchReported = false; }, false);
    agent.SetDownloadProcessFlag(1);
    const uint32_t start = platform::TickCount();

    TextList names;
    BuildPartNameList(names);
    names.RemoveAt(0);  // the header is written by the download itself, last

    // Without Program and Verify and without a program file the image carries a blank program.
    bool blankMade = false;
    if (agent.GetProgramAction() == 0 && agent.GetVerifyAction() == 0 && agent.GetFilePath().empty() &&
        agent.GetTempFilePath().empty() && m_pSelectedBody != nullptr) {
        // True only when a blank file was really made, so the clean-up after the download never
        // clears a path that came from elsewhere.
        blankMade = !C_WriterProcess::UseBlankImage(agent, m_pSelectedBody->GetCodeSize()).empty();
    }

    const std::string serial = FirstWriterSerial();
    const uint32_t result = WriteToWriter(names, serial.c_str(), agent.GetOnlineModeEnable(), &m_Progress);
    if (blankMade) {
        agent.SetTempFilePath(C_CLString());  // deletes the blank file
    }
    if (result == 0) {
        // WriteToWriter has already reported completion; this second report replaces that text
        // with the elapsed ticks. A start at 1000 and an end at 13500 show 12500.
        Report(&m_Progress, m_Progress.dwPosition, kStatusSuccess,
               FormatText(Text(kDownloadSuccessTime), static_cast<int>(platform::TickCount() - start)));
    } else {
        // The row gets the general error text; the exact result code goes only to the log line
        // below.
        Report(&m_Progress, m_Progress.dwPosition, kStatusFailure, Text(kDownloadError));
    }
    Log(1, "<= CFusewrightMPDlg::DownloadThread(), dwRetVal = 0x%08X", result);
}

uint32_t CFusewrightMPDlg::WriteToWriter(const TextList& partNames, const char* serial, int32_t onlineMode,
                                         S_ProgressInfo* progress) {
    Log(2, "=> CFusewrightMPDlg::WriteToWriter(), ptszSerialNo = %s, bIsOnlineMode = %d", serial, onlineMode);
    // An empty part list is refused before the engine is called; the caller makes the failure
    // report.
    if (partNames.GetCount() == 0) {
        return kDownloadStepFailed;
    }
    // The engine's download reports its positions (0, 5, 10, each part's erase and write, 90,
    // 100); the mark rather than the body name goes into the device information.
    StatusProgress sink(progress);
    const uint32_t engineResult = m_pWriterProcess->DownloadToWriter(
        partNames, serial, onlineMode, C_CLString(fusewright::GetFileVersionString()), &sink, nullptr, 1);
    // The engine's many codes are reduced to three: a refused boot header and a failed image file
    // keep their own result, and anything else non-zero becomes the general step failure.
    uint32_t result = 0;
    if (engineResult == engine::kProcessBootHeaderFailed) {
        result = kDownloadBootHeaderRefused;
    } else if (engineResult == kDownloadImageFileFailed) {
        result = kDownloadImageFileFailed;
    } else if (engineResult != 0) {
        result = kDownloadStepFailed;
    }
    if (result == 0) {
        Report(progress, 100, kStatusProgress, "");
        // The new identifier is written only after the image went in. If that fails, its code
        // becomes the result and the completion report below is not made.
        const C_CLString newId = m_pAgent->GetNewWriterID();
        if (!newId.empty()) {
            result = m_pWriterProcess->SetWriterID(newId);
            CallOnUi([this] { SetSettingEnabled(false); }, false);
        }
    }
    if (result == 0) {
        Report(progress, 100, kStatusSuccess, Text(kDownloadCompleted));
    }
    Log(2, "<= CFusewrightMPDlg::WriteToWriter(), dwRetVal = 0x%08X", result);
    return result;
}

// ---- The read-back of a writer's settings ----

void CFusewrightMPDlg::ReadSettingThread() {
    Log(1, "=> CFusewrightMPDlg::ReadSettingThread()");
    std::optional<std::string> path;
    // The worker waits here while the dialog is open on the user-interface thread, which is why
    // the lambda can fill the local path by reference.
    CallOnUi([&path] { path = AskConfigurationSavePath(); }, true);
    uint32_t result = 0;
    bool messageShown = false;
    std::string serialFile;
    std::string failureText;
    if (!path) {
        Report(&m_Progress, 100, kStatusFailure, Text(kUserCancel));
        result = kRunCancelled;
    } else {
        uint8_t deviceInformation[512] = {};
        uint8_t downloadInformation[352] = {};
        result = ReadWriterSettings(deviceInformation, downloadInformation, serialFile);
        // Checked after a successful read, and before any of the writer's settings reach the
        // agent.
        if (result == 0 && m_pWriterProcess->IsProgramLimitUsedUp()) {
            // A configuration file keeps no "limit on, none left": saved, this set-up would
            // program without any limit.
            Log(2, "**** FAIL: The writer's program limit is used up; no configuration is saved. ****");
            result = engine::kProcessReadSettingFailed;
        }
        if (result != 0) {
            Report(&m_Progress, m_Progress.dwPosition, kStatusFailure, Text(kReadSettingFail));
            // Marks that the row already gives the reason, so the closing reports below do not
            // cover it with a general one.
            messageShown = true;
        } else {
            Report(&m_Progress, 10, kStatusProgress, Text(kParsingData));
            if (m_pAgent->GetLoadFromConfigFileStatus() != 0) {
                std::remove(std::string(m_pAgent->GetFilePath()).c_str());
            }
            C_CLString bodyName;
            // The settings are applied twice. This pass yields the body name that SelectBodyByName
            // needs; the pass after it runs with that body selected, and its result decides
            // whether the run goes on.
            ApplyWriterSettings(deviceInformation, downloadInformation, bodyName, serialFile);
            if (SelectBodyByName(bodyName, 1) != 0) {
                // When the body's description exists but could not be read, that reason is shown
                // in place of the plain not-found message.
                Report(&m_Progress, m_Progress.dwPosition, kStatusFailure,
                       m_strBodyUnreadText.empty() ? FormatText(Text(kBodyNotFound), bodyName.c_str())
                                                   : m_strBodyUnreadText);
                messageShown = true;
                result = 0xA0000001;
            } else if (const uint32_t applied =
                           ApplyWriterSettings(deviceInformation, downloadInformation, bodyName, serialFile);
                       applied != 0) {
                // The unused serial numbers could not be taken over: no file without them.
                Report(&m_Progress, m_Progress.dwPosition, kStatusFailure, Text(kReadSettingFail));
                messageShown = true;
                result = applied;
            } else {
                Report(&m_Progress, 70, kStatusProgress, Text(kParsingData));
                C_CLString writerId;
                m_pWriterProcess->GetWriterID(writerId);
                // Handed to the agent before the configuration is saved.
                m_pAgent->SetDeviceWriterID(writerId);
                // A file that was not written is no completed read-back; the row says why, on
                // one line.
                result = SaveConfigurationFile(*path);
                if (result != 0) {
                    const std::string text = ProcessErrorStringOf(result);
                    // Keeps the text up to the first line break; without one, find gives npos and
                    // substr returns the whole text.
                    failureText = text.substr(0, text.find('\n'));
                }
            }
        }
    }
    m_Progress.dwPosition = 100;
    if (result == 0 && !messageShown) {
        Report(&m_Progress, 100, kStatusSuccess, Text(kReadSettingCompleted));
    } else if (result == kRunCancelled) {
        Report(&m_Progress, 100, kStatusFailure, Text(kUserCancel));
    } else if (!messageShown) {
        Report(&m_Progress, 100, kStatusFailure, failureText.empty() ? Text(kReadSettingFail) : failureText);
    }
    // The package's settings come back in every case.
    if (m_bPackageValid) {
        if (ApplyPackageActions() != 0) {
            m_bPackageValid = false;
        } else {
            m_bRestoreControls = true;
        }
    }
    // Removed only now because both passes of ApplyWriterSettings take this path; failed runs come
    // through here too.
    if (!serialFile.empty()) {
        std::remove(serialFile.c_str());
    }
    Log(1, "<= CFusewrightMPDlg::ReadSettingThread(), dwRetVal = 0x%08X", result);
}

// ---- The firmware upgrade ----

void CFusewrightMPDlg::FirmwareUpgradeThread() {
    Log(1, "=> CFusewrightMPDlg::FirmwareUpgradeThread()");
    m_USBWriterAgent.SetFusewrightVidPid();
    if (m_USBWriterAgent.GetFusewrightDeviceCount() != 1) {
        Log(1, "<= CFusewrightMPDlg::FirmwareUpgradeThread(), dwRetVal = 0x%08X", 0u);
        return;
    }
    // From here until end() the user cannot close the window, so the writer is not abandoned
    // halfway through its firmware.
    m_bUpgrading = true;
    m_pAgent->SetDownloadProcessFlag(1);
    m_bClearDownloadFlag = true;
    // Every exit after the flag was set must go through this, or the window would stay impossible
    // to close.
    const auto end = [this] {
        m_bUpgrading = false;
        Log(1, "<= CFusewrightMPDlg::FirmwareUpgradeThread()");
    };
    TextList names;
    names.Add(C_CLString("DFU_BIN"));
    // The firmware goes through the same download path as a package. With no body selected, the
    // first body of the first listed device description is set in the agent instead.
    if (m_pSelectedBody == nullptr) {
        TextList bodies;
        m_pAgent->GetDeviceInfoList(bodies);
        if (bodies.GetCount() == 0) {
            return end();
        }
        m_WriterInfo.ReloadDeviceInfoFile(bodies.GetAt(0).c_str());
        if (m_WriterInfo.GetDaughterBoardCount() == 0) {
            return end();
        }
        m_pAgent->SetBodyInfo(m_WriterInfo.GetDaughterBoard(0), 1, 0);
    }
    const std::string serial = FirstWriterSerial();
    bool failed = WriteToWriter(names, serial.c_str(), m_pAgent->GetOnlineModeEnable(), &m_Progress) != 0;
    if (!failed) {
        // The writer is reset only after a successful write, and a failed reset counts as a failed
        // upgrade.
        failed = m_USBWriterAgent.FusewrightDeviceReset(serial.c_str()) != 0;
    }
    if (failed) {
        Report(&m_Progress, m_Progress.dwPosition, kStatusFailure, Text(kUpgradeFailed));
        // The first report marks the row; the final code also shows the box and asks for the
        // program to close.
        Report(&m_Progress, m_Progress.dwPosition, kStatusFinalFailure, Text(kUpgradeFailed));
    } else {
        Report(&m_Progress, 100, kStatusFinalSuccess, Text(kUpgradeSucceeded));
    }
    // The final report waits for its box, so the window stays locked until the operator has
    // answered it.
    end();
}
