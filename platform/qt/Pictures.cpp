#include "platform/qt/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdint>
#include <vector>

#include "platform/TextFile.h"

namespace platform::qt {

QImage LoadPicture(const std::string& path, QSize size, const char* format) {
    QImage image;
    if (!path.empty() && path[0] == ':') {
        QImageReader reader(QString::fromStdString(path), format);
        image = reader.read();
    } else if (std::vector<uint8_t> bytes;
               // A file is read as a file: whatever else stands in its place (a fifo) is refused
               // at once instead of waited for.
               ReadBinaryFile(path, bytes) == ReadStatus::Ok && bytes.size() <= INT32_MAX) {
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        QImageReader reader(&buffer, format);
        image = reader.read();
    }
    if (image.isNull() || !size.isValid() || image.size() == size) {
        return image;
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace platform::qt
