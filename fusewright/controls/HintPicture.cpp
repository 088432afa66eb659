#include "fusewright/controls/HintPicture.h"

#include <QByteArray>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/Launcher.h"
#include "platform/PathCase.h"
#include "platform/base/RegularFile.h"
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

// The file's content when it is a regular file whose content is a PNG picture. The file is
// opened once and read through that descriptor, no further than the size it had at the open (and
// no larger than any picture file): a fifo put in its place is never waited for, and a file that
// grows meanwhile is not read on.
bool ReadHintPicture(const std::string& path, QByteArray& picture) {
    std::vector<uint8_t> bytes;
    if (path.empty() || !base::ReadRegularFile(path.c_str(), platform::qt::kLargestPictureFile, bytes)) {
        return false;
    }
    picture = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return platform::qt::PictureFormatOf(picture) == "png";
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
    QByteArray picture;
    return ReadHintPicture(path, picture);
}

bool ShowHintPicture(QLabel& label, const std::string& path, QSize size) {
    QByteArray picture;
    if (!ReadHintPicture(path, picture)) {
        return false;
    }
    // Shown from the bytes that were judged: the file is not opened again.
    const QImage image = platform::qt::PictureOf(picture, size, "png");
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
