// The fixed names of the template folder (the private temporary folder): files that a command
// writes, replaces or removes there by their names alone. A file that comes under a name from
// outside (the program a configuration file records) never takes one of them, or that command
// would write over it or remove it.
#pragma once

#include <string_view>

#include "engine/base/DownloadImage.h"
#include "platform/TempDir.h"

namespace engine {

// The status file of the main window's read-back, removed after every read-back.
inline constexpr char kUploadStatusFileName[] = "ScribeII_SPI_Upload_Status.bin";
// The export's package folder, its archive and its self-extracting program, all removed after
// every export.
inline constexpr char kPackageFolderName[] = "QVWriterPackFile";
inline constexpr char kPackageArchiveName[] = "QVWriterPackFile.7z";
inline constexpr char kPackageProgramName[] = "QVWriterPackFile.exe";

// Whether a file under that name in the template folder would be one of the folder's own: a name
// above, the debug image, a work file of the writer HDB and mass-production files, or the
// folder's mark.
inline bool IsTemplateFolderFixedName(std::string_view name) {
    constexpr std::string_view kFixed[] = {
        kUploadStatusFileName,
        kPackageFolderName,
        kPackageArchiveName,
        kPackageProgramName,
        kDebugImageFileName,
        "QVHDBInfo",
        "QVHDB.zip",
        "QVFWInfo.zip",
        "FZMPCodTemp.wmp",
        "qvTmp.bat",
        platform::kPrivateFolderMark,
    };
    for (const std::string_view fixed : kFixed) {
        if (name == fixed) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
