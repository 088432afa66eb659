/*
 * Checks the writer binding and the package password that the user types and hands them to the
 * agent together. When the window is shown, the agent's writer IDs are loaded and the password
 * fields emptied. Pressing Set copies the edits into the string members, runs the writer ID check
 * and then the password check, and stores the texts if both pass. The members are a working copy:
 * each check refreshes them from the edits first, so what is stored is what was just checked.
 */
#include "fusewright/dialogs/FusewrightExportAdvanceDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/controls/ByteLengthValidator.h"
#include "fusewright/controls/PasswordEcho.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"
#include "platform/qt/WindowBounds.h"

using fusewright::WithId;

namespace {

// The cast is needed because char may be signed, and a 0xFF byte would then compare as -1 and fail
// to match. An empty text counts as all 0xFF, so callers have to deal with empty texts before they
// ask.
bool AllBytesFF(const C_CLString& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) == 0xFF; });
}

// The edit belongs to parent and the validator to the edit, so Qt frees both with the dialog. The
// limit counts bytes, not characters.
QLineEdit* MakeEdit(QWidget* parent, int id, bool secret) {
    auto* edit = WithId(new QLineEdit(parent), id);
    edit->setValidator(new fusewright::ByteLengthValidator(CFusewrightExportAdvanceDlg::kTextBytes, edit));
    if (secret)
        fusewright::EchoAsStars(edit);
    return edit;
}

}  // namespace

CFusewrightExportAdvanceDlg::CFusewrightExportAdvanceDlg(C_FusewrightAgent* agent, QWidget* parent)
    : QDialog(parent), m_pAgent(agent) {
    setObjectName(QStringLiteral("IDD_161"));
    setWindowTitle(QStringLiteral("Advance Settings"));
    platform::qt::KeepTitleWhole(*this);
    setModal(true);
    m_pOldWriterID = MakeEdit(this, 1044, false);
    m_pNewWriterID = MakeEdit(this, 1046, false);
    m_pPassword = MakeEdit(this, 1045, true);
    m_pConfirm = MakeEdit(this, 1048, true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Old Writer ID:"), m_pOldWriterID);
    form->addRow(QStringLiteral("New Writer ID:"), m_pNewWriterID);
    form->addRow(QStringLiteral("Password:"), m_pPassword);
    form->addRow(QStringLiteral("Confirm:"), m_pConfirm);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* set = WithId(buttons->addButton(QStringLiteral("Set"), QDialogButtonBox::AcceptRole), 1);
    set->setDefault(true);
    WithId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    // Set is wired to OnBtnSet and not to accept(), so the dialog stays open when a check fails.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnBtnSet(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CFusewrightExportAdvanceDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away what the user has typed.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void CFusewrightExportAdvanceDlg::OnInitDialog() {
    fusewright::Log(2, "=> CFusewrightExportAdvanceDlg::OnInitDialog()");
    m_strOldWriterID = m_pAgent->GetOldWriterID();
    m_strNewWriterID = m_pAgent->GetNewWriterID();
    m_strPassword.Empty();
    m_strConfirm.Empty();
    m_pOldWriterID->setText(QString::fromStdString(m_strOldWriterID));
    m_pNewWriterID->setText(QString::fromStdString(m_strNewWriterID));
    m_pPassword->clear();
    m_pConfirm->clear();
    fusewright::Log(2, "<= CFusewrightExportAdvanceDlg::OnInitDialog()");
}

void CFusewrightExportAdvanceDlg::UpdateData() {
    m_strOldWriterID = C_CLString(m_pOldWriterID->text().toStdString());
    m_strNewWriterID = C_CLString(m_pNewWriterID->text().toStdString());
    m_strPassword = C_CLString(m_pPassword->text().toStdString());
    m_strConfirm = C_CLString(m_pConfirm->text().toStdString());
}

bool CFusewrightExportAdvanceDlg::CheckWriterIDs() {
    UpdateData();
    // Both IDs empty is a valid choice, so it has to be accepted before the next test rejects a
    // single empty one.
    if (m_strOldWriterID.empty() && m_strNewWriterID.empty())
        return true;
    if (m_strOldWriterID.empty() || m_strNewWriterID.empty())
        return false;
    if (m_strOldWriterID == m_strNewWriterID)
        return false;
    // Here both IDs are set and differ: "A1" and "a1" pass, "A1" and "A1" have already failed. The
    // old ID is not tested for 0xFF.
    return !AllBytesFF(m_strNewWriterID);
}

bool CFusewrightExportAdvanceDlg::CheckPassword() {
    UpdateData();
    if (m_strPassword.empty() && m_strConfirm.empty())
        return true;
    if (m_strPassword != m_strConfirm)
        return false;
    // The texts are equal and not empty at this point, so testing one of them covers both.
    return !AllBytesFF(m_strPassword);
}

// One message at most is shown for each press, the writer IDs coming before the password.
void CFusewrightExportAdvanceDlg::OnBtnSet() {
    fusewright::Log(2, "=> CFusewrightExportAdvanceDlg::OnBtnSet()");
    int i32RetVal = 0;
    if (!CheckWriterIDs()) {
        platform::ShowMessageBox("The Writer ID are failed, please check!", "Writer ID Fail",
                                 platform::MB_ICONEXCLAMATION);
    } else if (!CheckPassword()) {
        platform::ShowMessageBox("The passwords are mismatch, please check!", "Password fail",
                                 platform::MB_ICONEXCLAMATION);
    } else {
        // The setters run after both checks have passed, so a bad password cannot leave new writer
        // IDs behind in the agent.
        m_pAgent->SetOldWriterID(m_strOldWriterID);
        m_pAgent->SetNewWriterID(m_strNewWriterID);
        m_pAgent->SetPasswordForMassProduction(m_strPassword);
        i32RetVal = 1;
    }
    // The texts stay only as long as the edits show them.
    m_strPassword.Empty();
    m_strConfirm.Empty();
    fusewright::Log(2, "<= CFusewrightExportAdvanceDlg::OnBtnSet(), i32RetVal = %d", i32RetVal);
    if (i32RetVal == 1)
        accept();
}

void CFusewrightExportAdvanceDlg::OnCancel() {
    fusewright::Log(2, "=> CFusewrightExportAdvanceDlg::OnCancel()");
    // The qualified call is needed: this class overrides reject() to call OnCancel(), so a plain
    // reject() would recurse without end.
    QDialog::reject();
    fusewright::Log(2, "<= CFusewrightExportAdvanceDlg::OnCancel()");
}
