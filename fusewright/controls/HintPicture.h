// Hint pictures: the picture of the hardware a body needs, shown in the body-selection and the
// hardware-hint dialogs. A body names its picture by a file name inside the hint-picture folder of
// the program INI file; a body that names none, or no body, takes the default picture.
//
// The name comes from a body description file, so it is only ever shown: a path that leaves the
// hint folder (by "..", an absolute name or a link) gives no picture, and only a file whose
// contents are a PNG picture is shown or handed to the desktop's opener.
#pragma once

#include <QSize>
#include <string>

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;
class QLabel;

namespace fusewright {

// The path of the body's hint picture, without ';' and the blanks around the name; the default
// picture when the body names none or there is no body. Empty when the path would lie outside the
// hint folder. A path that names no existing file is given as it is.
std::string HintPicturePath(const C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo* body);
// The same from the hint folder, the default picture's path and the body's picture name.
std::string HintPicturePathIn(const std::string& folder, const std::string& defaultPicture, const std::string& name);

// True when the path names a regular file that holds a PNG picture.
bool IsHintPicture(const std::string& path);

// Shows the picture resampled to the size in the label, resized to it; false with the label as it
// was when the path names no picture.
bool ShowHintPicture(QLabel& label, const std::string& path, QSize size);

// Opens the picture with the desktop's opener; false without a picture.
bool OpenHintPicture(const std::string& path);

}  // namespace fusewright
