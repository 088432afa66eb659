#include "platform/qt/Pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <vector>

#include "platform/base/RegularFile.h"

namespace platform::qt {
namespace {

QImage Resampled(const QImage& image, QSize size) {
    if (image.isNull() || !size.isValid() || image.size() == size) {
        return image;
    }
    // Smooth scaling keeps a 1-bit picture 1-bit when it shrinks a side to less than half, which
    // turns a two-colour palette into a black-and-white dither; a picture of fewer bits is scaled in
    // 32 bits.
    if (image.depth() < 32) {
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage LoadPicture(const std::string& path, QSize size, const char* format) {
    if (!path.empty() && path[0] == ':') {
        QImageReader reader(QString::fromStdString(path), format);
        return Resampled(reader.read(), size);
    }
    // A file is read as a file: whatever else stands in its place (a fifo) is refused at once
    // instead of waited for.
    std::vector<uint8_t> bytes;
    if (!base::ReadRegularFile(path.c_str(), kLargestPictureFile, bytes)) {
        return QImage();
    }
    return PictureOf(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size())),
                     size, format);
}

QImage PictureOf(const QByteArray& data, QSize size, const char* format) {
    QByteArray held = data;
    QBuffer buffer(&held);
    QImageReader reader(&buffer, format);
    return Resampled(reader.read(), size);
}

QByteArray PictureFormatOf(const QByteArray& data) {
    QByteArray held = data;
    QBuffer buffer(&held);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return QImageReader::imageFormat(&buffer);
}

}  // namespace platform::qt
