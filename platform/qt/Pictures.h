// Pictures of the windows (bitmaps, icons, hint pictures): PNG files or Qt resources (":/...").
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>

namespace platform::qt {

// The largest picture file read: no bitmap, icon or hint picture of the windows comes near it, and
// a larger file is refused from its size before anything of it is read.
inline constexpr uint64_t kLargestPictureFile = uint64_t{64} << 20;

// The picture, resampled to size when one is given; a null image when it cannot be read. format
// names the picture's format where its content alone does not tell it (an icon: "ICO"). A file is
// opened once, as a regular file, and read no further than the size it had at the open; one larger
// than kLargestPictureFile is not read.
QImage LoadPicture(const std::string& path, QSize size = QSize(), const char* format = nullptr);

// The same for a picture already in memory.
QImage PictureOf(const QByteArray& data, QSize size = QSize(), const char* format = nullptr);

// The format the content of data tells, in lower case ("png"); empty when none does.
QByteArray PictureFormatOf(const QByteArray& data);

}  // namespace platform::qt
