// The window's use of the engine's writer configuration files: the package configuration that
// fills the agent, the configuration file the export and the read-back save, and the read-back of
// a writer's settings.
#include <unistd.h>

#include <cstddef>
#include <type_traits>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"
#include "platform/TempDir.h"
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
    // The package's configuration carries no password check: the program only runs it.
    uint32_t type = 0;
    const uint32_t result = m_pWriterProcess->LoadWriterConfiguration(C_CLString(path), bodyName,
                                                                      programFileName, type, C_CLString(), 0);
    if (result == 0) {
        NameExtractedProgram(programFileName);
    }
    return result;
}

// The engine extracts the program under a temporary name of the private folder; the save of a
// configuration records the program file's own name. The recorded name is outside input: it only
// becomes a new file directly inside the private folder, never replacing one there, and where it
// cannot (a hidden name, one a file there already has, or the debug image's, which a download
// would later write over it) the program keeps its temporary name.
void CFusewrightMPDlg::NameExtractedProgram(const C_CLString& programFileName) {
    const std::string extracted = m_pAgent->GetFilePath();
    if (programFileName.empty() || programFileName == engine::kDebugImageFileName ||
        m_pAgent->GetLoadFromConfigFileStatus() == 0 || !platform::InPrivateTempDir(extracted)) {
        return;
    }
    engine::zip::Bytes bytes;
    if (!engine::zip::ReadWholeFile(extracted, bytes, engine::kApplicationAreaSize)) {
        fusewright_mp::Log(2, "**** FAIL: The extracted program %s cannot be read. ****", extracted.c_str());
        return;
    }
    const std::string named =
        platform::WriteNamedTempFile(std::string(programFileName), bytes.data(), bytes.size());
    if (named.empty()) {
        fusewright_mp::Log(2, "**** The extracted program keeps its name: %s cannot be made. ****",
                           programFileName.c_str());
        return;
    }
    ::unlink(extracted.c_str());
    // The program-file setter starts the address range anew; the configuration's range stays.
    const uint32_t start = m_pAgent->GetStartAddress();
    const uint32_t end = m_pAgent->GetEndAddress();
    m_pAgent->SetFilePath(C_CLString(named));
    m_pAgent->SetStartAddress(start);
    m_pAgent->SetEndAddress(end);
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
