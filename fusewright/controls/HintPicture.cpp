#include "fusewright/controls/HintPicture.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <filesystem>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/Launcher.h"
#include "platform/PathCase.h"
#include "platform/qt/Pictures.h"

namespace fusewright {
namespace {

namespace fs = std::filesystem;

// Without ';' and the blanks around it; '\' of a stored path is '/'.
std::string CleanName(std::string name) {
    std::string out;
    for (char c : name) {
        if (c != ';') {
            out += c == '\\' ? '/' : c;
        }
    }
    const size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

// Whether the path, with every link and ".." resolved as far as it exists, lies in the folder.
bool InsideFolder(const std::string& path, const std::string& folder) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
    if (ec || root.empty()) {
        return false;
    }
    const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) {
        return false;
    }
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return end == root.end() && resolved != root;
}

}  // namespace

std::string HintPicturePath(const C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo* body) {
    return HintPicturePathIn(std::string(agent.GetHintPicFilePath()), std::string(agent.GetHintPicDefaultFileName()),
                             body != nullptr ? std::string(body->GetHintPictureFilePath()) : std::string());
}

std::string HintPicturePathIn(const std::string& hintFolder, const std::string& defaultPicture,
                              const std::string& bodyPicture) {
    const std::string folder = CleanName(hintFolder);
    const std::string name = CleanName(bodyPicture);
    std::string path = name.empty() ? CleanName(defaultPicture) : platform::ResolvePathNoCase(folder + "/" + name);
    if (path.empty()) {
        return {};
    }
    if (folder.empty() || !InsideFolder(path, folder)) {
        Log(2, "**** The hint picture %s is not inside the hint picture folder. ****", path.c_str());
        return {};
    }
    return path;
}

bool IsHintPicture(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        return false;
    }
    return QImageReader::imageFormat(QString::fromStdString(path)) == "png";
}

bool ShowHintPicture(QLabel& label, const std::string& path, QSize size) {
    if (!IsHintPicture(path)) {
        return false;
    }
    const QImage image = platform::qt::LoadPicture(path, size);
    if (image.isNull()) {
        return false;
    }
    label.setPixmap(QPixmap::fromImage(image));
    label.resize(size);
    label.show();
    return true;
}

bool OpenHintPicture(const std::string& path) {
    if (!IsHintPicture(path)) {
        return false;
    }
    const bool opened = platform::GetLauncher().OpenDocument(path);
    Log(2, "hReturn = %d", opened ? 1 : 0);
    return opened;
}

}  // namespace fusewright
