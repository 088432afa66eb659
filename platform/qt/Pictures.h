// Pictures of the windows (bitmaps, icons, hint pictures): PNG files or Qt resources (":/...").
#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace platform::qt {

// The picture, resampled to size when one is given; a null image when it cannot be read. format
// names the picture's format where its content alone does not tell it (an icon: "ICO").
QImage LoadPicture(const std::string& path, QSize size = QSize(), const char* format = nullptr);

}  // namespace platform::qt
