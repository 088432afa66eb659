#include "fusewright/dialogs/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <ctime>

#include "fusewright/support/FusewrightApp.h"
#include "platform/qt/WindowBounds.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("id100"));
    setWindowTitle(QStringLiteral("About Fusewright"));
    platform::qt::KeepTitleWhole(*this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("id1041"));
    name->setText(QStringLiteral("Fusewright - %1").arg(QString::fromStdString(fusewright::GetFileVersionString())));
    texts->addWidget(name);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm_year counts from 1900, so 124 gives 2024; the year is that of UTC, not of the local time
    // zone.
    auto* copyright = new QLabel(QStringLiteral("Copyright (C) 2020-%1 Quorvane").arg(utc.tm_year + 1900), this);
    copyright->setObjectName(QStringLiteral("id1157"));
    texts->addWidget(copyright);
    row->addLayout(texts);
    layout->addLayout(row);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    // Lets Enter close the box from the keyboard.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
