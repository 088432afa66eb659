#include "platform/qt/QtLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <string>

namespace platform::qt {
namespace {

// Qt tells a failed start as "<the call that failed>: <the system's error>"; the call's name says
// nothing to a user, the error does.
std::string SystemError(const std::string& qtText) {
    const size_t colon = qtText.find(": ");
    return colon == std::string::npos ? qtText : qtText.substr(colon + 2);
}

}  // namespace

bool QtLauncher::OpenDocument(const std::string& path) {
    // A local file URL: the path is never read as a command or a remote address.
    return !path.empty() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool QtLauncher::StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                              std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error != nullptr) {
            *error = "no program given";
        }
        return false;
    }
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i) {
        arguments << QString::fromStdString(argv[i]);
    }
    // The program runs on its own; nothing it reads or writes on its standard streams reaches
    // this program's.
    QProcess process;
    process.setProgram(QString::fromStdString(argv[0]));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached()) {
        return true;
    }
    if (error != nullptr) {
        *error = argv[0] + ": " + SystemError(process.errorString().toStdString());
    }
    return false;
}

}  // namespace platform::qt
