// Small pieces the tools' dialogs build from: controls named by resource id, the warning box,
// the "Select Binary File" dialog, and the checks and reports around saving a new image.
#pragma once

#include <functional>
#include <string>

#include "platform/UiService.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace optiontools {

QPushButton* MakeButton(QWidget* parent, int id, const char* text);
// A path field, wide enough for an ordinary path.
QLineEdit* MakeEdit(QWidget* parent, int id, bool readOnly);

// A message box with the exclamation icon.
void Warn(const std::string& text, const std::string& caption);

// The source browse (an existing ".bin" file) or the destination browse (asks before
// overwriting) of the tools whose dialog is titled "Select Binary File".
platform::FileDialogRequest SelectBinaryFile(bool save);

// The refusals before a new image is saved, in this order: no body, no source (then the source
// browse), no destination (then the destination browse), the destination is the source file
// (then the destination browse). True when the save may go on.
bool MaySaveNewImage(bool bodyChosen, const std::string& source, const std::string& destination,
                     const std::string& caption, const std::function<void()>& browseSource,
                     const std::function<void()>& browseDestination);

enum class SaveResult { SourceFailed, DestinationFailed, Saved };
// The messages after a save: the file that failed and "Save option failed!", or the success.
void ReportSave(SaveResult result, const std::string& source, const std::string& destination,
                const std::string& caption);

}  // namespace optiontools
