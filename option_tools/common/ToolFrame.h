// What the main dialogs of the five option tools share: caption, icon, the About entry behind a
// separator at the end of the window's menu (the context menu here, as the desktop gives a dialog
// no system menu of ours), the hidden OK button and the visible Exit button.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QPushButton;

namespace optiontools {

struct ToolTexts {
    std::string caption;       // the main dialog's caption
    std::string programName;   // caption of every message box
    std::string aboutEntry;    // the About entry's text; empty: no entry
    std::string aboutCaption;  // the About box's caption
    std::string aboutVersion;  // the About box's version line
    int exitId = 2;            // resource id of the Exit button
};

// Sets up the dialog as the texts say; the About entry is the action "ID_16". Returns the Exit
// button (it rejects the dialog; the hidden OK button "id1" accepts it) for the caller's layout.
QPushButton* SetUpToolDialog(QDialog& dialog, const ToolTexts& texts);

// Runs a modal dialog and gives its result. Tests replace the runner, so nothing waits on a user.
int RunModal(QDialog& dialog);
using ModalRunner = std::function<int(QDialog&)>;
// Installs a runner (empty: QDialog::exec again); returns the previous one.
ModalRunner SetModalRunnerForTesting(ModalRunner runner);

}  // namespace optiontools
