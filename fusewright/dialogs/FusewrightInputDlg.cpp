/*
 * Asks for one line of text and hands it out only after a valid OK. The constructor fills the
 * fields through OnInitDialog, and a caller may then narrow the accepted characters, as
 * MakeWriterIdBox does. The buttons and the overridden accept() and reject() all lead to OnOK and
 * OnCancel, so no way of accepting goes round the check. The input is stored in OnOK alone and
 * stays empty after a cancel.
 */
#include "fusewright/dialogs/FusewrightInputDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "engine/process/WriterProcess.h"
#include "fusewright/controls/PasswordEcho.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"
#include "platform/qt/WindowBounds.h"

using fusewright::WithId;

CFusewrightInputDlg::CFusewrightInputDlg(const QString& notice, int bPassword, int i32MaxLength,
                                         const QString& defaultText, QWidget* parent)
    : QDialog(parent),
      m_strNotice(notice),
      m_bPassword(bPassword),
      m_i32MaxLength(i32MaxLength),
      m_strDefault(defaultText) {
    fusewright::Log(2, "=> CFusewrightInputDlg::CFusewrightInputDlg(), bPassword = %d, i32MaxLength = %d",
                    bPassword, i32MaxLength);
    setObjectName(QStringLiteral("IDD_%1").arg(kResourceId));
    setWindowTitle(QStringLiteral("Input Box"));
    platform::qt::KeepTitleWhole(*this);
    setModal(true);
    m_pNotice = WithId(new QLabel(QStringLiteral("NOTICE"), this), 1142);
    m_pEdit = WithId(new QLineEdit(this), 1045);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pNotice);
    layout->addWidget(m_pEdit);
    layout->addWidget(buttons);
    // The fields are set up at once, so that the box can be filled before it is shown.
    OnInitDialog();
    fusewright::Log(2, "<= CFusewrightInputDlg::CFusewrightInputDlg()");
}

void CFusewrightInputDlg::OnInitDialog() {
    m_pNotice->setText(m_strNotice);
    // QLineEdit would take a maximum of 0 literally and accept no character at all, so "no limit"
    // has to skip the call.
    if (m_i32MaxLength > 0) {
        m_pEdit->setMaxLength(m_i32MaxLength);
    }
    // Exactly 1 selects the stars; other values show the text as typed.
    if (m_bPassword == 1) {
        fusewright::EchoAsStars(m_pEdit);
    } else {
        m_pEdit->setEchoMode(QLineEdit::Normal);
    }
    // Comes after the length limit, so a default text that is too long is cut to it.
    m_pEdit->setText(m_strDefault);
}

void CFusewrightInputDlg::LimitToPrintableAscii() {
    static const QRegularExpression printable(QStringLiteral("[\\x20-\\x7E]*"));
    // The edit owns the validator. It matches the whole text, and because of the "*" an empty one
    // as well, which is why OnOK tests for empty separately.
    m_pEdit->setValidator(new QRegularExpressionValidator(printable, m_pEdit));
}

std::unique_ptr<CFusewrightInputDlg> CFusewrightInputDlg::MakeWriterIdBox() {
    // With one byte per character the limit on characters is also the limit on bytes of the ID.
    auto box = std::make_unique<CFusewrightInputDlg>(
        QStringLiteral("Input Writer ID"), 0, static_cast<int>(C_WriterProcess::kWriterIDSize), QString());
    box->LimitToPrintableAscii();
    return box;
}

void CFusewrightInputDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not disturb the cursor or selection of a user who is already typing.
    if (!event->spontaneous()) {
        m_pEdit->setFocus();
        m_pEdit->selectAll();
    }
    QDialog::showEvent(event);
}

void CFusewrightInputDlg::OnOK() {
    const QString text = m_pEdit->text();
    // A text that the edit's validator would not take (set from outside the keyboard) counts as
    // no input either; its length limit holds for every text the edit takes.
    QString probe = text;
    int position = 0;
    const bool valid = m_pEdit->validator() == nullptr ||
                       m_pEdit->validator()->validate(probe, position) == QValidator::Acceptable;
    if (text.isEmpty() || !valid) {
        platform::ShowMessageBox("Input data is failed, please check!", "Data Fail",
                                 platform::MB_ICONEXCLAMATION);
        return;
    }
    m_strInput = text;
    // The base class is named explicitly: the overridden accept() calls OnOK, and going through it
    // would recurse without end. OnCancel does the same for reject().
    QDialog::accept();
}

void CFusewrightInputDlg::OnCancel() {
    QDialog::reject();
}
