/*
 * Shows the program's name and version in a small dialog. The constructor asks GetVersionText for
 * the version, which is read afresh from the running program's own file, and puts it into a label
 * above an OK button that closes the box.
 */
#include "serialforge/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "engine/common/VersionInfoReader.h"
#include "platform/Module.h"
#include "platform/VersionResource.h"
#include "platform/qt/WindowBounds.h"

namespace serialforge {

std::string GetVersionText() {
    C_VersionInfoReader reader;
    platform::FixedFileInfo info;
    // The order matters: the fixed info is asked for only after the load succeeded. Failure of
    // either gives the empty text.
    if (reader.Load(platform::ProgramPath().c_str()) == 0 || reader.GetFixedFileInfo(&info) == 0)
        return std::string();
    // Each word holds two 16-bit parts: 0x00010002 and 0x00030000 give 1, 2, 3, 0 and the text
    // V1.2.3.
    const unsigned parts[] = {info.dwProductVersionMS >> 16, info.dwProductVersionMS & 0xFFFF,
                              info.dwProductVersionLS >> 16, info.dwProductVersionLS & 0xFFFF};
    char text[64];
    if (parts[3] == 0) {
        std::snprintf(text, sizeof text, "V%u.%u.%u", parts[0], parts[1], parts[2]);
    } else {
        std::snprintf(text, sizeof text, "V%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    }
    return text;
}

}  // namespace serialforge

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("id105"));
    setWindowTitle(QStringLiteral("About %1").arg(serialforge::kShortName));
    platform::qt::KeepTitleWhole(*this);
    auto* layout = new QVBoxLayout(this);
    // Made without a parent; addLayout below hands it to the outer layout.
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    row->addWidget(icon);
    auto* text =
        new QLabel(QStringLiteral("%1 %2").arg(serialforge::kShortName,
                                               QString::fromStdString(serialforge::GetVersionText())),
                   this);
    text->setObjectName(QStringLiteral("id1012"));
    row->addWidget(text);
    layout->addLayout(row);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
