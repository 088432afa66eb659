// The common object's temporary-path and zip services. Temporary paths lie in the process's
// private folder (mode 0700, made by this process), so no other user can create or replace a name
// there; a fresh path is one that does not exist and that no earlier call handed out, so two
// callers never share one even when the first has not created its file yet.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/PathHelpers.h"
#include "platform/TempDir.h"

namespace {

// The number in the next fresh temporary name; never handed out twice in one process.
std::atomic<uint32_t> g_nextTempNumber{1};
constexpr char kTempNamePrefix[] = "wmp";
constexpr char kTempNameExtension[] = ".tmp";
// Names tried before a fresh path is given up (every one of them exists).
constexpr int kTempNameAttempts = 1000;

bool PathIsFree(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// An archive that could not be written must not be mistaken for a new one.
int ArchiveResult(bool written, const C_CLString& zipPath) {
    if (!written) {
        unlink(foundation::ToNativePath(zipPath).c_str());
    }
    return written ? 1 : 0;
}

}  // namespace

C_CLString CFusewrightCommon::GetTemplatePath() {
    engine::Log("=> CFusewrightCommon::GetTemplatePath()");
    const C_CLString path(platform::PrivateTempDir());
    engine::Log("<= CFusewrightCommon::GetTemplatePath(), path = %s", path.c_str());
    return path;
}

C_CLString CFusewrightCommon::GetTemplateFilePath(const C_CLString& ExtName) {
    engine::Log("=> CFusewrightCommon::GetTemplateFilePath(), ExtName = %s", ExtName.c_str());
    const std::string folder = platform::PrivateTempDir();
    std::string path;
    for (int attempt = 0; !folder.empty() && attempt < kTempNameAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%X%s", kTempNamePrefix, g_nextTempNumber.fetch_add(1),
                      kTempNameExtension);
        if (PathIsFree(folder + name)) {
            path = folder + name;
            break;
        }
    }
    engine::Log("<= CFusewrightCommon::GetTemplateFilePath(), path = %s", path.c_str());
    return C_CLString(path);
}

int CFusewrightCommon::WriteBufferToFile(const C_CLString& FilePath, const uint8_t* buffer, uint32_t Size) {
    engine::Log("=> CFusewrightCommon::WriteBufferToFile(), FilePath = %s, Size = %u", FilePath.c_str(),
                Size);
    const int result =
        buffer != nullptr && !FilePath.empty() && engine::zip::WriteWholeFile(FilePath, buffer, Size) ? 1 : 0;
    engine::Log("<= CFusewrightCommon::WriteBufferToFile(), result = %d", result);
    return result;
}

int CFusewrightCommon::EncryptFileToZipFile(const C_CLString& InputFilePath,
                                            const C_CLString& OuputZipFilePath, const C_CLString& Password) {
    engine::Log("=> CFusewrightCommon::EncryptFileToZipFile(), InputFilePath = %s, OuputZipFilePath = %s",
                InputFilePath.c_str(), OuputZipFilePath.c_str());
    const int result = ArchiveResult(
        !OuputZipFilePath.empty() && engine::zip::ZipFileToFile(InputFilePath, OuputZipFilePath, Password),
        OuputZipFilePath);
    engine::Log("<= CFusewrightCommon::EncryptFileToZipFile(), result = %d", result);
    return result;
}

int CFusewrightCommon::DecryptFileFromZipFile(const C_CLString& InputFilePath, const C_CLString& OutputPath,
                                              const C_CLString& OutputFileName, const C_CLString& Password) {
    engine::Log(
        "=> CFusewrightCommon::DecryptFileFromZipFile(), InputFilePath = %s, OutputPath = %s, OutputFileName = "
        "%s",
        InputFilePath.c_str(), OutputPath.c_str(), OutputFileName.c_str());
    const int result = engine::zip::UnzipFirstEntryToFile(InputFilePath, OutputPath, OutputFileName, Password,
                                                          engine::zip::UpTo(engine::zip::kMaxImageSize))
                           ? 1
                           : 0;
    engine::Log("<= CFusewrightCommon::DecryptFileFromZipFile(), result = %d", result);
    return result;
}

int CFusewrightCommon::EncryptFolderToZipFile(const C_CLString& InputFolderPath,
                                              const C_CLString& OuputZipFilePath,
                                              const C_CLString& Password) {
    engine::Log("=> CFusewrightCommon::EncryptFolderToZipFile(), InputFolderPath = %s, OuputZipFilePath = %s",
                InputFolderPath.c_str(), OuputZipFilePath.c_str());
    const int result =
        ArchiveResult(!OuputZipFilePath.empty() &&
                          engine::zip::ZipFolderToFile(InputFolderPath, OuputZipFilePath, Password),
                      OuputZipFilePath);
    engine::Log("<= CFusewrightCommon::EncryptFolderToZipFile(), result = %d", result);
    return result;
}
