// The window's use of the engine's writer configuration files: the package configuration that
// fills the agent, the configuration file the export and the read-back save, and the read-back of
// a writer's settings.
#include "engine/ResultCodes.h"
#include "engine/WriterProcess.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/MPLog.h"

namespace {

// The engine has no reader and writer of configuration files yet: every use fails clearly.
constexpr uint32_t kNoConfigurationSupport = engine::kProcessConfigurationReadFailed;

}  // namespace

uint32_t CFusewrightMPDlg::LoadPackageConfiguration(const std::string& path, C_CLString& bodyName,
                                                    C_CLString& programFileName) {
    fusewright_mp::Log(2, "**** FAIL: No configuration-file reader for %s. ****", path.c_str());
    bodyName.clear();
    programFileName.clear();
    return kNoConfigurationSupport;
}

uint32_t CFusewrightMPDlg::SaveConfigurationFile(const std::string& path) {
    fusewright_mp::Log(2, "**** FAIL: No configuration-file writer for %s. ****", path.c_str());
    return kNoConfigurationSupport;
}

uint32_t CFusewrightMPDlg::ReadWriterSettings(uint8_t (&)[512], uint8_t (&)[352], std::string& serialFilePath) {
    serialFilePath.clear();
    return kNoConfigurationSupport;
}

uint32_t CFusewrightMPDlg::ApplyWriterSettings(const uint8_t (&)[512], const uint8_t (&)[352], C_CLString& bodyName,
                                               const std::string&) {
    bodyName.clear();
    return kNoConfigurationSupport;
}
