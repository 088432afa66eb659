/*
 * Gives a main dialog its title, icon, optional About action and its OK and Exit buttons. The
 * About action opens its box through RunModal, which uses the one runner held by Runner, so an
 * installed replacement also catches that box.
 */
#include "option_tools/common/ToolFrame.h"

#include <QAction>
#include <QPushButton>
#include <QStyle>
#include <utility>

#include "option_tools/common/AboutDlg.h"
#include "option_tools/common/RadioGroup.h"

namespace optiontools {
namespace {

// One runner for the whole process, created empty on first use.
ModalRunner& Runner() {
    static ModalRunner runner;
    return runner;
}

}  // namespace

int RunModal(QDialog& dialog) {
    return Runner() ? Runner()(dialog) : dialog.exec();
}

ModalRunner SetModalRunnerForTesting(ModalRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}

QPushButton* SetUpToolDialog(QDialog& dialog, const ToolTexts& texts) {
    dialog.setWindowTitle(QString::fromStdString(texts.caption));
    dialog.setWindowIcon(dialog.style()->standardIcon(QStyle::SP_ComputerIcon));
    if (!texts.aboutEntry.empty()) {
        dialog.setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* separator = new QAction(&dialog);
        separator->setSeparator(true);
        dialog.addAction(separator);
        auto* about = new QAction(QString::fromStdString(texts.aboutEntry), &dialog);
        about->setObjectName(QStringLiteral("ID_16"));
        // The texts are copied into the handler because it runs long after this call returns. The
        // dialog is held by reference and is also the connection's context, so the connection ends
        // with it.
        QObject::connect(about, &QAction::triggered, &dialog, [&dialog, texts] {
            CAboutDlg box(&dialog, texts.aboutCaption, texts.aboutVersion);
            RunModal(box);
        });
        dialog.addAction(about);
    }
    auto* ok = new QPushButton(QObject::tr("OK"), &dialog);
    ok->setObjectName(ResourceName(1));
    // A child hidden explicitly stays hidden when the dialog is shown later.
    ok->hide();
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* exitButton = new QPushButton(QObject::tr("Exit"), &dialog);
    exitButton->setObjectName(ResourceName(texts.exitId));
    QObject::connect(exitButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    return exitButton;
}

}  // namespace optiontools
