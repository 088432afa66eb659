// "Read Setting": the set-up a download left in the writer comes back into the window. The
// writer's application area is read whole, split into the device records, the programs still
// allowed and the serial numbers not yet used, applied to the agent, and the body the writer
// names is selected, so the window shows the writer's set-up as if it had been loaded from a file.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/base/TemplateFolderNames.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Clock.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";

void RemoveIfExists(const std::string& path) {
    if (!path.empty() && foundation::FileExists(path.c_str()) != 0) {
        ::unlink(path.c_str());
    }
}

}  // namespace

void CFusewrightDlg::OnBtnReadWriterSetting() {
    Log(1, "=> CFusewrightDlg::OnBtnReadWriterSetting()");
    const std::string statusFile = std::string(m_pCommon->GetTemplatePath()) + engine::kUploadStatusFileName;
    OnInitUIDialog(0);
    m_pAgent->SetDownloadProcessFlag(1);
    const uint32_t start = platform::TickCount();
    m_bBodyFailureShown = false;
    const uint32_t result = m_i32WriterCount == 1 ? ReadWriterSetting(C_CLString(statusFile))
                                                  : engine::kProcessReadSettingNoWriter;
    const uint32_t elapsed = platform::TickCount() - start;
    Log(1, "<= CFusewrightDlg::OnBtnReadWriterSetting(), i32RetVal = 0x%08X", result);
    UpdateInfoPage(1);
    CheckSettingMarks();
    if (result == engine::kProcessOk) {
        char text[128];
        std::snprintf(text, sizeof text, "Fusewright read setting success!!\nTotal Spend Time: %u (ms).",
                      elapsed);
        platform::ShowMessageBox(text, kCaption, platform::MB_ICONINFORMATION);
    } else if (!m_bBodyFailureShown) {
        // A body the writer names whose description could not be read has said so already.
        platform::ShowMessageBox(std::string(ProcessResultText(result)), kCaption, platform::MB_OK);
    }
    m_pAgent->SetDownloadProcessFlag(0);
    EnumDevice();
    if (m_pAgent->GetDebugSaveFileStatus() == 0) {
        RemoveIfExists(statusFile);
    }
}

uint32_t CFusewrightDlg::ReadWriterSetting(const C_CLString& UploadFilePath) {
    Log(2, "=> CFusewrightDlg::ReadWriterSetting(), UploadFilePath = %s", UploadFilePath.c_str());
    C_ProgressAgent progress;
    progress.ShowProgressText("Fusewright Uploading ...");
    progress.SetProgressPos(0);
    C_CLString serialFile;
    const auto finish = [&](uint32_t result) {
        RemoveIfExists(std::string(serialFile));
        Log(2, "<= CFusewrightDlg::ReadWriterSetting(), i32RetVal = 0x%08X", result);
        return result;
    };

    const C_CLString bootPath = m_pCommon->GetModuleFolder() + m_pAgent->GetBootHeaderFilePath();
    uint32_t bootSize = 0;
    const auto boot = m_pAgent->GetBootHeaderFilePath().empty()
                          ? nullptr
                          : m_pWriterProcess->LoadPartFile(bootPath, &bootSize);
    if (boot == nullptr || bootSize == 0) {
        Log(2, "**** FAIL: Load Boot Header File Fail, File Path = %s. ****", bootPath.c_str());
        return finish(engine::kProcessBootHeaderFailed);
    }
    progress.SetProgressPos(10);
    I_QVUsbDeviceInfo* info = m_USBWriterAgent.USB_GetFusewrightDeviceInfo(m_i32WriterCount - 1);
    const char* serial = info != nullptr ? info->GetSerialNumber() : nullptr;
    if (serial == nullptr) {
        Log(2, "**** FAIL: The writer is gone. ****");
        return finish(engine::kProcessReadSettingFailed);
    }

    std::vector<uint8_t> image;
    uint64_t areaSectors = 0;
    C_WriterProcess::ImageReadStep failed = C_WriterProcess::ImageReadStep::kNone;
    int32_t writerCode = 0;
    if (m_pWriterProcess->ReadApplicationImage(
            serial, boot.get(), bootSize, image, areaSectors,
            [&progress](uint32_t percent) { progress.SetProgressPos(static_cast<int32_t>(percent)); },
            &failed, &writerCode) != engine::kProcessOk) {
        using Step = C_WriterProcess::ImageReadStep;
        if (failed == Step::kBootHeaderParse) {
            Log(2, "**** FAIL: Boot Header Passing Fail, Error Code = 0x%08X. ****", writerCode);
        } else if (failed == Step::kHeaderRead) {
            Log(2, "**** FAIL: Upload AppHeader Fail, Error Code = 0x%08X. ****", writerCode);
        } else if (failed == Step::kHeaderEmpty) {
            Log(2, "**** FAIL: Upload AppHeader Fail (AppAreaTotalSize <= 0). ****");
        } else {
            Log(2, "**** FAIL: Upload AppArea Fail, Error Code = 0x%08X. ****", writerCode);
        }
        return finish(engine::kProcessReadSettingFailed);
    }

    progress.SetProgressPos(70);
    uint8_t deviceParameter[engine::kDeviceParameterSize];
    uint8_t downloadInfo[engine::kDownloadInfoSize];
    std::string listText;
    bool usedUp = false;
    const tagPartInfoHeader* parts = m_pAgent->GetPartInfoHeader();
    const tagPartInfoHeader noParts;
    if (const uint32_t r = m_pWriterProcess->SplitApplicationArea(
            image.data(), image.size(), areaSectors, parts != nullptr ? *parts : noParts, deviceParameter,
            downloadInfo, &listText, &usedUp);
        r != engine::kProcessOk) {
        Log(3, "**** FAIL: The application area does not hold a whole set-up, Error Code = 0x%08X. ****", r);
        return finish(r);
    }
    if (usedUp) {
        // The agent would hold the limit off, which a download would take for "no limit".
        Log(2, "**** FAIL: The writer's program limit is used up; its set-up is not taken over. ****");
        return finish(engine::kProcessReadSettingFailed);
    }
    progress.SetProgressPos(90);
    if (!listText.empty()) {
        serialFile = C_WriterProcess::WriteSerialListFile(listText);
    }

    // The writer's body is found and read, and the serial numbers judged against it, before any
    // of the writer's records reach the set-up: a refusal keeps the set-up as it was. The writer
    // records the body's whole name ("ZT300A/ZT300B" for a body sold under two names), while its
    // description file bears the first piece.
    C_WriterProcess::tagDeviceSettingPreview preview;
    if (const uint32_t r =
            m_pWriterProcess->PreviewDeviceSetting(deviceParameter, downloadInfo, serialFile, preview);
        r != 0) {
        Log(2, "**** FAIL: The unused serial numbers cannot be taken over, Error Code = 0x%08X. ****", r);
        return finish(r);
    }
    BodyDescription found;
    if (const uint32_t r = ReadBodyDescription(C_CLString(FirstPiece(preview.topSideMark, "/")), 1, found);
        r != 0 || RefuseBodyForSetUp(found) != 0) {
        // A body whose description could not be read fails here too: its defaults are no set-up.
        Log(2, "**** FAIL: The writer's body %s cannot be taken. ****", preview.topSideMark.c_str());
        return finish(engine::kProcessReadSettingFailed);
    }
    if (preview.bSerialNumbers) {
        if (const std::optional<engine::SettingRefusal> refusal = engine::JudgeSerialPlacement(
                *found.body, preview.startAddress, static_cast<uint32_t>(preview.length),
                static_cast<uint32_t>(preview.actualSize))) {
            const std::string text = refusal->Text(std::string("the writer ") + serial);
            Log(2, "**** FAIL: %s ****", text.c_str());
            platform::ShowMessageBox(text, kCaption, platform::MB_ICONERROR);
            m_bBodyFailureShown = true;
            return finish(engine::kProcessReadSettingFailed);
        }
    }

    C_CLString body;
    m_pWriterProcess->ApplyDeviceSetting(deviceParameter, downloadInfo, &body, serialFile);
    if (const uint32_t r = SelectBody(std::move(found), 1, 1); r != 0) {
        Log(2, "**** FAIL: Upload AppArea Fail, Error Code = 0x%08X. ****", r);
        return finish(engine::kProcessReadSettingFailed);
    }
    // Again over the defaults the body switch set.
    if (const uint32_t r =
            m_pWriterProcess->ApplyDeviceSetting(deviceParameter, downloadInfo, &body, serialFile);
        r != 0) {
        Log(2, "**** FAIL: The unused serial numbers cannot be taken over, Error Code = 0x%08X. ****", r);
        return finish(r);
    }
    progress.SetProgressPos(100);

    if (m_pAgent->GetDebugSaveFileStatus() != 0) {
        const std::string path = std::string(m_pCommon->GetTemplatePath()) + engine::kDebugImageFileName;
        if (!engine::SaveDebugImage(path, image.data(), image.size())) {
            Log(2, "**** FAIL: Save the application area fail, File Path = %s. ****", path.c_str());
            return finish(engine::kProcessImageFailed);
        }
    }
    return finish(engine::kProcessOk);
}
