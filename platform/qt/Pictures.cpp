#include "platform/qt/Pictures.h"

#include <QImageReader>

namespace platform::qt {

QImage LoadPicture(const std::string& path, QSize size) {
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull() || !size.isValid() || image.size() == size) {
        return image;
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace platform::qt
