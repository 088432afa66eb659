// The UI service of the dialog programs: message boxes and file dialogs with Qt Widgets. Each box
// or dialog is built by a function of its own, so what it will show can be checked without running
// it; the service runs it modally.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>

#include "platform/UiService.h"

namespace platform::qt {

// A box with the text, the caption, the icon and buttons of the flags, and, with MB_TOPMOST, kept
// above every other window.
std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             unsigned flags, QWidget* parent = nullptr);
// The answer (IDOK, IDCANCEL, IDYES, IDNO) for the button that closed a box.
int AnswerForButton(int button);
// Runs the box of BuildMessageBox modally and gives the answer; a box closed without a button
// answers IDCANCEL.
int RunMessageBox(const std::string& text, const std::string& caption, unsigned flags,
                  QWidget* parent = nullptr);

// The names an open dialog tries first, in this order, for a name typed or chosen under the Qt name
// filter the user picked: the name as it stands, then the name with each extension the filter names
// ("Binary Files (*.bin)": ".bin"; "(*.ini *.hdb)": ".ini", then ".hdb"), as the filter spells it, or,
// where it names none ("All Files (*)", "*.*"), with the request's default extension. The first that
// exists as a file (not a folder) is taken; where none does, a file of the name with one of those
// extensions in another letter case ("a.BIN" for "a" under "*.Bin"; of several, the first in the
// order of their names), as Windows takes it.
QStringList OpenNameCandidates(const QString& name, const QString& nameFilter,
                               const QString& defaultExtension);

// The dialog of a request, titled with its caption, with the filters of DialogNameFiltersFromWindows, each
// shown as the request names it. A save dialog appends the default extension to a name typed without one and
// asks nothing itself (the service asks about the name it returns); an open dialog takes the file the rule of
// OpenNameCandidates finds, by Enter and by its Open button alike, which it enables wherever it takes the
// name, and enters a typed name that is a folder, as Qt does.
std::unique_ptr<QFileDialog> BuildFileDialog(const FileDialogRequest& request, QWidget* parent = nullptr);
// The path a closed dialog built for the request chose: nothing unless it was accepted. A native
// open dialog returns its choice unchecked, so the name is resolved here as Qt's own dialog resolves
// it before it looks for the file, under the filter picked in the dialog, and gives nothing where
// no file is found for it. A save's name with the default extension that does not exist gives the
// file of that name with the extension in another letter case where there is one, which Windows
// would replace.
std::optional<std::string> ChosenPath(const QFileDialog& dialog, const FileDialogRequest& request);

// A save dialog that closes on a folder, or on a file that exists where the request asks and the
// user answers No to "<name> already exists. Do you want to replace it?", is shown again in its
// folder with its name, a native dialog as Qt's own. An open dialog accepted with a name for which no
// file is found stays with the user, as Qt's own dialog stays: Qt's "<name>\nFile not found.\nPlease
// verify the correct file name was given." comes where the name is no folder, and an open returns
// only a file that exists (a dialog for a file that need not exist yet is a save). A native dialog's
// run ends first, so that the desktop's dialog takes no input while the box is up: the box comes
// over the program's window, above every other window, and the dialog comes back in the folder it
// was in with the name typed (NativeDialogName.h). A request without a caption gets the title Qt's
// own dialog gives itself ("Open", "Save As", "Find Directory"), and every box over a dialog carries
// the dialog's title.
class QtUiService final : public UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
    void ProcessEvents() override;
    // The window must be a QObject (a widget); its posted events and its children's are sent.
    void ProcessEventsFor(void* window) override;
};

}  // namespace platform::qt
