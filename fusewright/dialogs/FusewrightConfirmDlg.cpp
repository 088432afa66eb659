/*
 * Offers three answers about a feature and keeps the answer as a number beside the ordinary dialog
 * result. The type picks the feature name, from which the caption and text are built. Buttons go
 * through Finish, while Esc and the close request go through reject; both paths set m_nResult
 * before the dialog ends, so GetResult is valid once exec returns.
 */
#include "fusewright/dialogs/FusewrightConfirmDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "fusewright/dialogs/SettingDialog.h"
#include "platform/qt/WindowBounds.h"

namespace {

// nullptr marks an unknown type; Caption and Text both test for it and fall back to a fixed text.
// A new case here reaches both of them.
const char* FeatureName(int type) {
    switch (type) {
        case 1:
            return "AD Trim";
        case 2:
            return "Serial Number";
        case 3:
            return "Program Limit";
        case 4:
            return "OSC Trim";
        case 5:
            return "OTP LED";
        case 6:
            return "External Bridge";
        default:
            return nullptr;
    }
}

}  // namespace

QString CFusewrightConfirmDlg::Caption(int type) {
    const char* name = FeatureName(type);
    if (!name)
        return QStringLiteral("Unknown Confirm Dialog");
    return QStringLiteral("%1 Confirm Dialog").arg(QString::fromLatin1(name));
}

QString CFusewrightConfirmDlg::Text(int type) {
    const char* name = FeatureName(type);
    if (!name)
        return QStringLiteral("Unknown (Not support type) ... ");
    const QString feature = QString::fromLatin1(name);
    // One arg call replaces both %1 markers, since QString fills all places that carry the lowest
    // number.
    return QStringLiteral(
               "Do you want to disable or modify it?\n\n[Disblae]: To disable the %1 feature.\n"
               "[Modify]: To modify the %1 feature.\n[Cancel]: To close this dialog.")
        .arg(feature);
}

CFusewrightConfirmDlg::CFusewrightConfirmDlg(int type, QWidget* parent) : QDialog(parent), m_nType(type) {
    setObjectName(QStringLiteral("IDD_171"));
    // No system menu: only the title and the three buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setWindowTitle(Caption(m_nType));
    platform::qt::KeepTitleWhole(*this);

    auto* icon = fusewright::WithId(new QLabel(this), 1161);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = fusewright::WithId(new QLabel(Text(m_nType), this), 1158);
    auto* disable = fusewright::WithId(new QPushButton(QStringLiteral("Disbale"), this), 1159);
    auto* modify = fusewright::WithId(new QPushButton(QStringLiteral("Modify"), this), 1160);
    auto* cancel = fusewright::WithId(new QPushButton(QStringLiteral("Cancel"), this), 2);
    // With no default button left, Enter does not pick an answer for the user.
    for (QPushButton* button : {disable, modify, cancel})
        button->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(disable);
    buttons->addWidget(modify);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(disable, &QPushButton::clicked, this, [this] { Finish(kDisable); });
    connect(modify, &QPushButton::clicked, this, [this] { Finish(kModify); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(kCancel); });
}

void CFusewrightConfirmDlg::Finish(int result) {
    m_nResult = result;
    // Disable and modify both end as Accepted, so a caller must read GetResult to tell them apart.
    done(result == kCancel ? QDialog::Rejected : QDialog::Accepted);
}

void CFusewrightConfirmDlg::reject() {
    // A press on Cancel does not come here, as Finish calls done directly.
    m_nResult = kCancel;
    QDialog::reject();
}
