/*
 * Creates named controls for the tools' dialogs and carries the user dialogue around saving an
 * image. MaySaveNewImage is meant to be asked before a save and ReportSave told its outcome
 * afterwards; both speak through Warn and so through the platform's message box. Nothing here
 * writes a file or keeps state between calls.
 */
#include "option_tools/common/DialogParts.h"

#include <QLineEdit>
#include <QPushButton>

#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/RadioGroup.h"
#include "platform/qt/PathField.h"

namespace optiontools {

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(ResourceName(id));
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, int id, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(ResourceName(id));
    edit->setReadOnly(readOnly);
    platform::qt::WidenForPaths(edit);
    return edit;
}

void Warn(const std::string& text, const std::string& caption) {
    platform::ShowMessageBox(text, caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

platform::FileDialogRequest SelectBinaryFile(bool save) {
    platform::FileDialogRequest request;
    request.kind = save ? platform::FileDialogRequest::Kind::Save : platform::FileDialogRequest::Kind::Open;
    request.caption = "Select Binary File";
    // Windows filter form: a display name and its pattern separated by a bar, with a double bar
    // closing the list.
    request.filter = "BIN Files (*.bin)|*.bin||";
    request.defaultExtension = "bin";
    return request;
}

// A refusal returns false even when the browse it opened yielded a path, so the user has to start
// the save again. Both callbacks must hold a function, since calling an empty std::function
// throws.
bool MaySaveNewImage(bool bodyChosen, const std::string& source, const std::string& destination,
                     const std::string& caption, const std::function<void()>& browseSource,
                     const std::function<void()>& browseDestination) {
    if (!bodyChosen) {
        Warn("Please select source body , before convert to new file!", caption);
        return false;
    }
    if (source.empty()) {
        Warn("Please select source bin file first , before convert to new file!", caption);
        browseSource();
        return false;
    }
    if (destination.empty()) {
        Warn("Please select destination bin file first , before convert to new file!", caption);
        browseDestination();
        return false;
    }
    // One file under two names (a link, "./", another spelling) is the same file; two names that
    // differ only in letter case are two files here.
    if (SameFile(source, destination)) {
        Warn("Source and destination bin file should be different , please checked!", caption);
        browseDestination();
        return false;
    }
    return true;
}

void ReportSave(SaveResult result, const std::string& source, const std::string& destination,
                const std::string& caption) {
    switch (result) {
        // A failed save shows two boxes in turn, first the file that could not be opened and then
        // the general failure; success shows one.
        case SaveResult::SourceFailed:
            Warn("Open source file : " + source + " , failed!", caption);
            Warn("Save option failed!", caption);
            break;
        case SaveResult::DestinationFailed:
            Warn("Open destination file : " + destination + " , failed!", caption);
            Warn("Save option failed!", caption);
            break;
        case SaveResult::Saved:
            platform::ShowMessageBox("Save option to  ---> " + destination + " , successfully.", caption,
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
            break;
    }
}

}  // namespace optiontools
