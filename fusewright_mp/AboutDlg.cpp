/*
 * Builds the About box from the six given texts: the icon stands on the left, three labels and the
 * OK button in a column on the right, and OK closes the box as accepted.
 */
#include "fusewright_mp/AboutDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/qt/WindowBounds.h"

namespace fusewright_mp {

CAboutDlg::CAboutDlg(const std::string (&texts)[6], QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QString::fromStdString(texts[0]));
    // The program's own icon, whatever logo the package brings.
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("id1154"));
    picture->setPixmap(icon.pixmap(50, 50));
    picture->setFixedSize(50, 50);
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    // Label i takes texts[i + 1], so the labels show texts 1 to 3; text 0 is the title and text 5
    // the button.
    const int ids[3] = {1152, 1153, 1155};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromStdString(texts[i + 1]), this);
        label->setObjectName(QStringLiteral("id%1").arg(ids[i]));
        // Plain text keeps markup in a given text from being interpreted.
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
    auto* ok = new QPushButton(QString::fromStdString(texts[5]), this);
    ok->setObjectName(QStringLiteral("id1151"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    layout->addLayout(column);
    // Comes last, when title and contents are both in place.
    platform::qt::KeepTitleWhole(*this);
}

}  // namespace fusewright_mp
