// The window's use of the engine's writer configuration files: the package configuration that
// fills the agent, the configuration file the export and the read-back save, and the read-back of
// a writer's settings.
#include "engine/ResultCodes.h"
#include "engine/WriterProcess.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"

namespace {

// The engine reads no writer settings back yet: the read-back fails clearly.
constexpr uint32_t kNoReadBackSupport = engine::kProcessConfigurationReadFailed;

}  // namespace

uint32_t CFusewrightMPDlg::LoadPackageConfiguration(const std::string& path, C_CLString& bodyName,
                                                    C_CLString& programFileName) {
    // The package's configuration carries no password check: the program only runs it.
    uint32_t type = 0;
    return m_pWriterProcess->LoadWriterConfiguration(C_CLString(path), bodyName, programFileName, type, C_CLString(),
                                                     0);
}

uint32_t CFusewrightMPDlg::SaveConfigurationFile(const std::string& path) {
    return m_pWriterProcess->SaveWriterConfiguration(C_CLString(path), 3);
}

uint32_t CFusewrightMPDlg::ReadWriterSettings(uint8_t (&)[512], uint8_t (&)[352], std::string& serialFilePath) {
    serialFilePath.clear();
    return kNoReadBackSupport;
}

uint32_t CFusewrightMPDlg::ApplyWriterSettings(const uint8_t (&)[512], const uint8_t (&)[352], C_CLString& bodyName,
                                               const std::string&) {
    bodyName.clear();
    return kNoReadBackSupport;
}
