// Pictures of the windows (bitmaps, icons, hint pictures): PNG files or Qt resources (":/...").
#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace platform::qt {

// The picture, resampled to size when one is given; a null image when it cannot be read.
QImage LoadPicture(const std::string& path, QSize size = QSize());

}  // namespace platform::qt
