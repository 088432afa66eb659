// The window's use of the engine's writer configuration files: the package configuration that
// fills the agent, the configuration file the export and the read-back save, and the read-back of
// a writer's settings.
#include <cstddef>
#include <type_traits>

#include "engine/base/ResultCodes.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"
#include "platform/UiService.h"

namespace {

static_assert(engine::kDeviceParameterSize == 512 && engine::kDownloadInfoSize == 352);
// The engine's read-back kinds are the window's status codes.
static_assert(C_WriterProcess::kReadProgressDone == fusewright_mp::kStatusSuccess);
static_assert(C_WriterProcess::kReadProgressFailed == fusewright_mp::kStatusFailure);
static_assert(C_WriterProcess::kReadProgressStep == fusewright_mp::kStatusProgress);

// The read-back reports through a plain function with its own progress record {reserved,
// percent}. The bridge hands the engine its record as the first member, so the report finds the
// window's record again, moves the window's position to the engine's percentage and passes the
// report on to the window's status callback.
struct ReadBackProgress {
    C_WriterProcess::tagReadSettingProgress engine;
    S_ProgressInfo* window;
};
static_assert(std::is_standard_layout_v<ReadBackProgress> && offsetof(ReadBackProgress, engine) == 0);

void ReadBackReport(C_WriterProcess::tagReadSettingProgress* progress, int32_t kind, const char* text) {
    if (progress == nullptr) {
        return;
    }
    auto* bridge = reinterpret_cast<ReadBackProgress*>(progress);
    bridge->window->dwPosition = bridge->engine.dwPercent;
    CFusewrightMPDlg::StatusCallback(bridge->window, static_cast<uint32_t>(kind), text);
}

}  // namespace

uint32_t CFusewrightMPDlg::LoadPackageConfiguration(const std::string& path, C_CLString& bodyName,
                                                    C_CLString& programFileName) {
    m_strRefusalText.clear();
    // The package's configuration carries no password check: the program only runs it. It is read
    // and judged against its body before anything of it is applied.
    C_WriterProcess::tagConfigurationFile file;
    uint32_t result = m_pWriterProcess->ReadWriterConfiguration(C_CLString(path), C_CLString(), 0, file);
    if (result != 0) {
        return result;
    }
    const C_WriterDaughterBoardInfo* body = FindBodyByName(file.bodyName);
    if (body == nullptr) {
        return kBodyNotFoundResult;
    }
    if (const auto refusal = engine::JudgeConfiguration(file, *body, 1)) {
        m_strRefusalText = refusal->Text(path);
        fusewright_mp::Log(2, "**** FAIL: %s ****", m_strRefusalText.c_str());
        return engine::kProcessConfigurationReadFailed;
    }
    if ((result = m_pWriterProcess->ApplyWriterConfiguration(file)) != 0) {
        return result;
    }
    bodyName = file.bodyName;
    programFileName = file.programFileName;
    m_pWriterProcess->NameExtractedProgram(programFileName);
    return 0;
}

std::optional<std::string> CFusewrightMPDlg::AskConfigurationSavePath() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filter = "Fusewright Configuration Files (*.hdb)|*.hdb||";
    request.defaultExtension = "hdb";
    return platform::ShowFileDialog(request);
}

uint32_t CFusewrightMPDlg::SaveConfigurationFile(const std::string& path) {
    return m_pWriterProcess->SaveWriterConfiguration(C_CLString(path), 3);
}

uint32_t CFusewrightMPDlg::ReadWriterSettings(uint8_t (&deviceInformation)[512],
                                              uint8_t (&downloadInformation)[352],
                                              std::string& serialFilePath) {
    serialFilePath.clear();
    // The engine moves the percentage only where it has reached a step; until then the window's
    // position stays.
    ReadBackProgress progress{{m_Progress.dwTotal, m_Progress.dwPosition}, &m_Progress};
    C_CLString serialFile;
    const uint32_t result = m_pWriterProcess->ReadDeviceSetting(
        deviceInformation, downloadInformation, &serialFile, &ReadBackReport, &progress.engine);
    serialFilePath = serialFile;
    return result;
}

// The body name of the writer's settings is the top-side mark the download put into its device
// information.
uint32_t CFusewrightMPDlg::ApplyWriterSettings(const uint8_t (&deviceInformation)[512],
                                               const uint8_t (&downloadInformation)[352],
                                               C_CLString& bodyName, const std::string& serialFilePath) {
    return m_pWriterProcess->ApplyDeviceSetting(deviceInformation, downloadInformation, &bodyName,
                                                C_CLString(serialFilePath));
}
