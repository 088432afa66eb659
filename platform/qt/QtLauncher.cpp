#include "platform/qt/QtLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace platform::qt {

bool QtLauncher::OpenDocument(const std::string& path) {
    // A local file URL: the path is never read as a command or a remote address.
    return !path.empty() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool QtLauncher::StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i) {
        arguments << QString::fromStdString(argv[i]);
    }
    return QProcess::startDetached(QString::fromStdString(argv[0]), arguments,
                                   QString::fromStdString(workingFolder));
}

}  // namespace platform::qt
