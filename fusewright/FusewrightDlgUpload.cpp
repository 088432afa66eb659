// The main window's Upload command: the Read/Upload dialog, and the on-line download with Upload
// selected that it runs first: the set-up goes into the writer with the target part held back,
// the writer runs its on-line step (reading the chip into the target part), the program waits
// for the writer to come back and reads the target part into the agent.
#include <QDialog>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/DownloadImage.h"
#include "engine/FusewrightAgent.h"
#include "engine/ResultCodes.h"
#include "engine/WriterProcess.h"
#include "fusewright/FusewrightApp.h"
#include "fusewright/FusewrightDlg.h"
#include "fusewright/FusewrightUploadDlg.h"
#include "fusewright/ProgramLog.h"
#include "platform/Clock.h"

using namespace fusewright;

namespace {

// The on-line step and both memory reads below are given these same three values, so a change here
// alters the patience of all three.
constexpr uint32_t kTimeOut = 3;
constexpr uint16_t kRetries = 20;
constexpr uint16_t kRetrySleep = 250;
// The writer's on-line step for an upload runs two steps: initial and upload.
constexpr int32_t kUploadStepCount = 2;
// Each pass of the wait adds 100 to a counter and sleeps 50 ms. The loop ends once the counter
// exceeds 30000, so it runs at most 301 passes, about 15 seconds of sleep.
constexpr uint32_t kPollSleepMs = 50;
constexpr uint32_t kPollCounterStep = 100;
constexpr uint32_t kPollCounterLimit = 30000;
constexpr uint32_t kTimeTagAddress = 0xB1007E00;

// Callers may run without a progress display: a null callback makes this and ProgressText do
// nothing.
void Progress(I_ProgressCallback* progress, int32_t percent) {
    if (progress != nullptr) {
        progress->SetProgressPos(percent);
    }
}

void ProgressText(I_ProgressCallback* progress, const char* text) {
    if (progress != nullptr) {
        progress->SetProgressText(text);
    }
}

}  // namespace

// dwRetVal gates the stages: each one runs only while it is still 0, so the first failure skips
// the rest and is what the caller gets. The download and the on-line step pass on their own codes;
// the later stages log the detail and return kProcessUploadICFailed. ptszSerialNo must not be
// null, since a std::string is built from it.
uint32_t CFusewrightDlg::RunOnlineUpload(const TextList& PartNames, const char* ptszSerialNo,
                                         I_ProgressCallback* pProgress) {
    Log(2, "=> CFusewrightDlg::RunOnlineUpload(), ptszSerialNo = %s", ptszSerialNo);
    // Stays -1 unless the download reports the slot of the target part, which the check before the
    // header lookup relies on.
    int32_t targetSlot = -1;
    uint32_t dwRetVal = m_pWriterProcess->DownloadToWriter(
        PartNames, ptszSerialNo, 1, C_CLString(GetFileVersionString()), pProgress, &targetSlot);
    std::string serial = ptszSerialNo;
    if (dwRetVal == 0) {
        Progress(pProgress, 0);
        if (const int32_t r = m_USBWriterAgent.FusewrightDFUOnlineProcess(
                ptszSerialNo, kUploadStepCount, pProgress, kTimeOut, kRetries, kRetrySleep);
            r != 0) {
            Log(2, "**** FAIL: Do DFU Online Process Fail, Error Code = 0x%08X. ****",
                static_cast<uint32_t>(r));
            dwRetVal = static_cast<uint32_t>(r);
        }
    }
    if (dwRetVal == 0) {
        // The writer restarts after its on-line step: wait until it is listed again.
        ProgressText(pProgress, "Fusewright reset, please wait!");
        int32_t count = 0;
        uint32_t counter = 0;
        // The body runs at least once, and it sleeps even after the pass that finds a writer. The
        // bar wraps instead of stopping at the end: counter 300 shows 1, 29700 shows 99 and 30000
        // shows 0 again.
        do {
            count = m_USBWriterAgent.GetFusewrightDeviceCount();
            platform::Sleep(kPollSleepMs);
            counter += kPollCounterStep;
            Progress(pProgress, static_cast<int32_t>((counter / 300) % 100));
        } while (count == 0 && counter <= kPollCounterLimit);
        // Indexes start at 0, so count - 1 is the last writer listed; with a count of 0 the lookup
        // is not made at all.
        I_QVUsbDeviceInfo* writer =
            count > 0 ? m_USBWriterAgent.USB_GetFusewrightDeviceInfo(count - 1) : nullptr;
        if (writer == nullptr) {
            Log(2, "**** FAIL: Check Device Status after Do DFU Online Process Fail. ****");
            dwRetVal = engine::kProcessUploadICFailed;
        } else {
            // The reads below address the writer by the number it reports after the restart, not
            // by the one the caller passed.
            serial = writer->GetSerialNumber();
        }
    }
    if (dwRetVal == 0) {
        ProgressText(pProgress, "Fusewright Upload, please wait!");
        uint32_t size = 0, headerSize = 0;
        std::unique_ptr<uint8_t[]> data = m_pAgent->GetPartData("TARGET_BIN", &size);
        const std::unique_ptr<uint8_t[]> header = m_pAgent->GetPartData("APPHEADER", &headerSize);
        // Load takes an unsigned slot and reads from the header, so a slot of -1 or a header that
        // is too short has to be turned away first.
        if (targetSlot < 0 || data == nullptr || size == 0 || header == nullptr ||
            headerSize < engine::kAppHeaderSize) {
            Log(2, "**** FAIL: Get Target Bin Part Index or Size Fail ****");
            dwRetVal = engine::kProcessUploadICFailed;
        } else {
            Progress(pProgress, 20);
            // Clears the part's former content, so a byte the read does not deliver shows as 0xFF
            // and not as old data.
            std::fill_n(data.get(), size, 0xFF);
            // The application header's entry for the target slot tells where the part starts in
            // the writer.
            const uint32_t sector =
                tagAppPartEntry::Load(header.get(), static_cast<uint32_t>(targetSlot)).dwStartSector;
            if (const int32_t r = m_USBWriterAgent.FusewrightReadMemory(
                    serial.c_str(), 0x83, sector, data.get(), size, kTimeOut, kRetries, kRetrySleep);
                r != 0) {
                Log(2, "**** FAIL: Upload IC Bin File Fail, Error Code = 0x%08X. ****",
                    static_cast<uint32_t>(r));
                dwRetVal = engine::kProcessUploadICFailed;
            } else {
                Progress(pProgress, 80);
                m_pAgent->SetUploadData(data.get(), size);
                Progress(pProgress, 100);
            }
        }
    }
    // This stage comes after SetUploadData, so a failure here makes the upload fail although the
    // agent has already been given the target data.
    if (dwRetVal == 0) {
        uint8_t tags[tagTimeTagInfo::kSize] = {};
        if (const int32_t r = m_USBWriterAgent.FusewrightReadMemory(
                serial.c_str(), 3, kTimeTagAddress, tags, sizeof tags, kTimeOut, kRetries, kRetrySleep);
            r != 0) {
            Log(2, "**** FAIL: Upload Time Tag Fail, Error Code = 0x%08X. ****", static_cast<uint32_t>(r));
            dwRetVal = engine::kProcessUploadICFailed;
        }
    }
    Log(2, "<= CFusewrightDlg::RunOnlineUpload(), i32RetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}

void CFusewrightDlg::OnBtnUpload() {
    Log(1, "=> CFusewrightDlg::OnBtnUpload()");
    UploadWindowHooks hooks;
    // The dialog's on-line argument is dropped because this path is on-line by nature. The hooks
    // capture this window, which outlives the local dialog.
    hooks.runDownload = [this](const TextList& parts, const char* serial, int32_t /*online*/,
                               I_ProgressCallback* progress) {
        return RunOnlineUpload(parts, serial, progress);
    };
    hooks.initUI = [this](int bIsNormalMode) { OnInitUIDialog(bIsNormalMode); };
    hooks.enumDevice = [this] { EnumDevice(); };
    hooks.updateInfo = [this] { UpdateInfoPage(1); };
    FusewrightUploadDlg dialog(m_pAgent, m_pCommon, std::move(hooks));
    RunModal(dialog);
    Log(1, "<= CFusewrightDlg::OnBtnUpload()");
}
