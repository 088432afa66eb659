#include "platform/qt/QtUiService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <utility>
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

namespace {

// The file an open dialog takes for a name: the name as it stands where it exists, else the name with
// the default extension where that exists, else the name unchanged (which the dialog reports as not
// found).
QString ResolveOpenName(const QString& path, const QString& extension) {
    if (path.isEmpty() || extension.isEmpty() || QFileInfo::exists(path)) {
        return path;
    }
    const QString extended = path + u'.' + extension;
    return QFileInfo::exists(extended) ? extended : path;
}

// Qt's own open dialog with the default extension resolved by ResolveOpenName before Qt looks for the
// typed name, in place of Qt's default suffix, which it appends to every name without a dot (and a
// native dialog to every name it returns). Without Q_OBJECT on purpose: Qt offers the desktop's
// native dialog only to a dialog whose class name is QFileDialog's, and ChosenPath resolves what a
// native dialog returns.
class OpenFileDialog final : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& caption, const QString& folder, QString extension)
        : QFileDialog(parent, caption, folder), extension_(std::move(extension)) {}

protected:
    void accept() override {
        // Qt checks the name in its file-name line, so the line gets the name that exists.
        const QString extended = Extended();
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        if (!extended.isEmpty() && edit != nullptr) {
            edit->setText(extended);
        }
        QFileDialog::accept();
    }

    // Qt disables Open while the typed name does not exist; a name that exists with the default
    // extension can be opened all the same. Qt makes its buttons when the mode is set, so the Open
    // button is watched once the dialog shows: after Qt's own update on each change of the typed
    // name (connected later than Qt's, so called after it), and whenever Qt disables it otherwise.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        const auto* box = findChild<QDialogButtonBox*>("buttonBox");
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        if (!open_.isNull() || box == nullptr || edit == nullptr) {
            return;
        }
        open_ = box->button(QDialogButtonBox::Open);
        if (open_.isNull()) {
            return;
        }
        open_->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] { KeepOpenEnabled(); });
        KeepOpenEnabled();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == open_ && event->type() == QEvent::EnabledChange) {
            KeepOpenEnabled();
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The one name Qt would look for, with the default extension where only that name exists; empty
    // where nothing changes.
    QString Extended() const {
        const QStringList files = selectedFiles();
        if (files.size() != 1) {
            return {};
        }
        const QString resolved = ResolveOpenName(files.front(), extension_);
        return resolved != files.front() ? resolved : QString();
    }

    void KeepOpenEnabled() {
        if (!open_.isNull() && open_->testAttribute(Qt::WA_ForceDisabled) && !Extended().isEmpty()) {
            open_->setEnabled(true);
        }
    }

    QString extension_;
    QPointer<QPushButton> open_;
};

}  // namespace

std::unique_ptr<QFileDialog> BuildFileDialog(const FileDialogRequest& request, QWidget* parent) {
    QWidget* const owner = parent ? parent : QApplication::activeWindow();
    const QString caption = QString::fromStdString(request.caption);
    const QString folder = QString::fromStdString(request.folder);
    std::unique_ptr<QFileDialog> dialog;
    if (request.kind == FileDialogRequest::Kind::Open) {
        dialog = std::make_unique<OpenFileDialog>(owner, caption, folder,
                                                  QString::fromStdString(request.defaultExtension));
    } else {
        dialog = std::make_unique<QFileDialog>(owner, caption, folder);
    }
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

std::optional<std::string> ChosenPath(const QFileDialog& dialog, const FileDialogRequest& request) {
    const QStringList files = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || files.isEmpty()) {
        return std::nullopt;
    }
    if (request.kind != FileDialogRequest::Kind::Open) {
        return files.front().toStdString();
    }
    return ResolveOpenName(files.front(), QString::fromStdString(request.defaultExtension)).toStdString();
}

std::optional<std::string> QtUiService::FileDialog(const FileDialogRequest& request) {
    const auto dialog = BuildFileDialog(request);
    dialog->exec();
    return ChosenPath(*dialog, request);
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
