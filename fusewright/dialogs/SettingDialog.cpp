/*
 * Provides the opening, storing and leaving steps around the LoadValues and OnOK of a derived
 * dialog. OnOK is expected to call Stored after a successful store, which closes through accept
 * and so skips the question in reject.
 */
#include "fusewright/dialogs/SettingDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>

#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"
#include "platform/qt/WindowBounds.h"

namespace fusewright {

int ProgramMessage(const std::string& text, unsigned flags) {
    return platform::ShowMessageBox(text, kProgramName, flags);
}

SettingDialog::SettingDialog(int resourceId, const char* caption, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_%1").arg(resourceId));
    setWindowTitle(QString::fromUtf8(caption));
    platform::qt::KeepTitleWhole(*this);
    setModal(true);
}

void SettingDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; loading then would overwrite edits in progress.
    if (!event->spontaneous())
        LoadValues();
    QDialog::showEvent(event);
}

void SettingDialog::reject() {
    // Any answer but Yes leaves the dialog open with its edits.
    if (ProgramMessage("Do you want to close this dialog and do \"NOT\" modify it?",
                       platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
        QDialog::reject();
}

QWidget* SettingDialog::MakeButtons(int okId) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    WithId(buttons->button(QDialogButtonBox::Ok), okId);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    return buttons;
}

void SettingDialog::UpdateInfo() {
    // The updater is optional; calling an empty std::function would throw.
    if (updateInfo_)
        updateInfo_();
}

void SettingDialog::Stored() {
    UpdateInfo();
    accept();
}

}  // namespace fusewright
