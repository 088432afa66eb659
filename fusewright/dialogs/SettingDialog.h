// What the setting dialogs of the download extras share: every opening loads the current values
// from the agent again, so a cancelled edit leaves no trace; OK checks and stores, keeping the
// dialog open after a failed check; Cancel, Esc and the close request ask before leaving without
// a change; after a store the information page rebuilds its summary.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QShowEvent;

namespace fusewright {

// Gives a control its resource id as its object name ("id1044").
template <class Widget>
Widget* WithId(Widget* control, int id) {
    control->setObjectName(QStringLiteral("id%1").arg(id));
    return control;
}

// A message box of the main program (its name as the caption).
int ProgramMessage(const std::string& text, unsigned flags);

class SettingDialog : public QDialog {
public:
    SettingDialog(int resourceId, const char* caption, QWidget* parent);

    // Called after every successful store; the main window lets its information page rebuild.
    void SetInfoUpdater(std::function<void()> updater) { updateInfo_ = std::move(updater); }

    // Checks the values and stores them; a failed check shows its message and keeps the dialog.
    virtual void OnOK() = 0;
    // Asks before leaving without a change; Yes closes.
    void reject() override;

protected:
    // Loads the values of one opening.
    virtual void LoadValues() = 0;
    void showEvent(QShowEvent* event) override;
    // The OK (with its resource id) and Cancel buttons, wired to OnOK and reject.
    QWidget* MakeButtons(int okId);
    // Closes after a successful store.
    void Stored();
    void UpdateInfo();

private:
    std::function<void()> updateInfo_;
};

}  // namespace fusewright
