/*
 * Builds the whole box in its constructor: icon and version line side by side, with a
 * right-aligned OK button below that accepts the dialog. The widgets belong to the dialog and go
 * with it, and the object names let a caller or test find them.
 */
#include "option_tools/common/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "option_tools/common/RadioGroup.h"
#include "platform/qt/WindowBounds.h"

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& caption, const std::string& versionLine)
    : QDialog(parent) {
    setObjectName(optiontools::ResourceName(100));
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    // Created without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    row->addWidget(icon);
    auto* version = new QLabel(QString::fromStdString(versionLine), this);
    version->setObjectName(QStringLiteral("version"));
    row->addWidget(version);
    layout->addLayout(row);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(optiontools::ResourceName(1));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    platform::qt::KeepTitleWhole(*this);
}
