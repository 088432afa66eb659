#include "platform/qt/QtUiService.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "platform/qt/FileDialogFilter.h"

namespace platform::qt {

std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             unsigned flags, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent ? parent : QApplication::activeWindow());
    box->setText(QString::fromStdString(text));
    box->setWindowTitle(QString::fromStdString(caption));
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            box->setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box->setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box->setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box->setIcon(QMessageBox::Information);
            break;
        default:
            box->setIcon(QMessageBox::NoIcon);
            break;
    }
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box->setStandardButtons(QMessageBox::Ok);
            break;
    }
    if ((flags & MB_TOPMOST) != 0) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    return box;
}

int AnswerForButton(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

std::unique_ptr<QFileDialog> BuildFileDialog(const FileDialogRequest& request, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent ? parent : QApplication::activeWindow(),
                                                QString::fromStdString(request.caption),
                                                QString::fromStdString(request.folder));
    switch (request.kind) {
        case FileDialogRequest::Kind::Folder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            return dialog;
        case FileDialogRequest::Kind::Save:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setDefaultSuffix(QString::fromStdString(request.defaultExtension));
            break;
        case FileDialogRequest::Kind::Open:
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setDefaultSuffix(QString::fromStdString(request.defaultExtension));
            break;
    }
    QStringList filters;
    for (const std::string& filter : NameFiltersFromWindows(request.filter)) {
        filters << QString::fromStdString(filter);
    }
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    if (!request.fileName.empty()) {
        dialog->selectFile(QString::fromStdString(request.fileName));
    }
    return dialog;
}

int QtUiService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    const auto box = BuildMessageBox(text, caption, flags);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    return AnswerForButton(clicked ? box->standardButton(const_cast<QAbstractButton*>(clicked))
                                   : QMessageBox::Cancel);
}

std::optional<std::string> QtUiService::FileDialog(const FileDialogRequest& request) {
    const auto dialog = BuildFileDialog(request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().front().toStdString();
}

void QtUiService::ProcessEvents() {
    QCoreApplication::processEvents();
}

void QtUiService::ProcessEventsFor(void* window) {
    if (window == nullptr) {
        ProcessEvents();
        return;
    }
    // A handler may delete a child on the way: those are skipped.
    auto* object = static_cast<QObject*>(window);
    std::vector<QPointer<QObject>> receivers{QPointer<QObject>(object)};
    for (QObject* child : object->findChildren<QObject*>()) {
        receivers.emplace_back(child);
    }
    for (const QPointer<QObject>& receiver : receivers) {
        if (!receiver.isNull()) {
            QCoreApplication::sendPostedEvents(receiver.data(), 0);
        }
    }
}

}  // namespace platform::qt
