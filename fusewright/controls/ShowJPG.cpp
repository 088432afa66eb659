/*
 * Reads the picture on the first show, not in the constructor, and keeps it as a pixmap that each
 * paint stretches over the client area.
 */
#include "fusewright/controls/ShowJPG.h"

#include <QImage>
#include <QPainter>

#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"
#include "platform/qt/Pictures.h"

CShowJPG::CShowJPG(std::string path, QWidget* parent) : QDialog(parent), path_(std::move(path)) {
    setObjectName(QStringLiteral("id167"));
}

std::string CShowJPG::FileErrorText(const std::string& path) {
    return "An unexpected error occurred while reading " + path + ".";
}

bool CShowJPG::OnInitDialog() {
    const QImage image = platform::qt::LoadPicture(path_);
    if (image.isNull()) {
        platform::ShowMessageBox(FileErrorText(path_), fusewright::kProgramName,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    picture_ = QPixmap::fromImage(image);
    return true;
}

void CShowJPG::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show keeps the first result and does not read the file again.
    if (!initialised_) {
        initialised_ = true;
        if (!OnInitDialog()) {
            reject();
        }
    }
}

void CShowJPG::paintEvent(QPaintEvent*) {
    if (!picture_.isNull()) {
        QPainter painter(this);
        // The aspect ratio is not kept: a 200 by 100 picture in a 300 by 300 client area is drawn
        // square.
        painter.drawPixmap(rect(), picture_);
    }
}
