#include "platform/qt/QtUiService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/qt/FileDialogFilter.h"
#include "platform/qt/NativeDialogName.h"
#include "platform/qt/WindowBounds.h"

namespace platform::qt {

namespace {

// A message box sets its own fixed size each time it is shown or its text changes, from what its
// layout needs at the least and a title width of its own that a title bar's bold font and buttons
// pass. A row of no height across the box's layout makes the layout need the width the title bar
// needs, so that every size the box sets shows its title whole. Setting the icon, the informative
// text or the check box builds the layout again: this comes after them.
void KeepBoxTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr || box.windowTitle().isEmpty()) {
        return;
    }
    grid->addItem(
        new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
        grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

}  // namespace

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
    // The buttons of the flags; the default is the one the console service answers with, where the
    // flags name one (otherwise Qt's choice).
    const BoxButtons buttons = ButtonsOf(flags);
    const auto button = [](int answer) {
        switch (answer) {
            case IDYES:
                return QMessageBox::Yes;
            case IDNO:
                return QMessageBox::No;
            case IDCANCEL:
                return QMessageBox::Cancel;
            default:
                return QMessageBox::Ok;
        }
    };
    QMessageBox::StandardButtons shown;
    for (const int answer : buttons.answers) {
        shown |= button(answer);
    }
    box->setStandardButtons(shown);
    if (buttons.byDefault > 0) {
        box->setDefaultButton(button(buttons.answers[buttons.byDefault]));
    }
    if ((flags & MB_TOPMOST) != 0) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    KeepBoxTitleWhole(*box);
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

// The extensions a Qt name filter names, in its order, as it spells them: its patterns are the text
// in its last parentheses ("HDB Files (*.hdb)"), or all of it without them, separated by blanks as Qt
// shows them (or by ';' as Windows writes them). A pattern "*.ext" names "ext"; "*", "*.*" and a
// pattern with a wildcard or a bracket after its dot name none, so a filter a dialog is given names
// the extensions of the patterns as written and none of their forms in either case.
QStringList ExtensionsNamedBy(const QString& nameFilter) {
    QString patterns = nameFilter.trimmed();
    const qsizetype open = patterns.lastIndexOf(u'(');
    if (open >= 0 && patterns.endsWith(u')')) {
        patterns = patterns.mid(open + 1, patterns.size() - open - 2);
    }
    static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
    static const QRegularExpression wildcards(QStringLiteral("[*?\\[\\]]"));
    QStringList extensions;
    for (const QString& pattern : patterns.split(separators, Qt::SkipEmptyParts)) {
        const QString extension = pattern.startsWith(u"*.") ? pattern.mid(2) : QString();
        if (!extension.isEmpty() && !extension.contains(wildcards) && !extensions.contains(extension)) {
            extensions << extension;
        }
    }
    return extensions;
}

// The extensions the open rule adds to a name: the filter's, or where it names none the default.
QStringList OpenExtensions(const QString& nameFilter, const QString& defaultExtension) {
    QStringList extensions = ExtensionsNamedBy(nameFilter);
    if (extensions.isEmpty() && !defaultExtension.isEmpty()) {
        extensions << defaultExtension;
    }
    return extensions;
}

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The file (not a folder) beside path whose name is path's own but for the letter case of its
// extension, the last extensionLength characters of the name after a dot: the first in the order
// of the names' characters where several exist; none where the folder cannot be read. The path
// keeps the spelling of its folder.
std::optional<QString> FileWithExtensionInOtherCase(const QString& path, qsizetype extensionLength) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype stemLength = name.size() - extensionLength;
    if (extensionLength <= 0 || stemLength < 2 || name.at(stemLength - 1) != u'.') {
        return std::nullopt;
    }
    const QString folder = path.left(path.size() - name.size());
    const QString stem = name.left(stemLength);
    const std::string extension = name.mid(stemLength).toStdString();
    QStringList names = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    for (const QString& other : names) {
        if (other.size() == name.size() && other != name && other.startsWith(stem) &&
            base::EqualNoCase(other.mid(stemLength).toStdString(), extension) && IsFile(folder + other)) {
            return folder + other;
        }
    }
    return std::nullopt;
}

}  // namespace

QStringList OpenNameCandidates(const QString& name, const QString& nameFilter,
                               const QString& defaultExtension) {
    QStringList candidates{name};
    if (name.isEmpty()) {
        return candidates;
    }
    for (const QString& extension : OpenExtensions(nameFilter, defaultExtension)) {
        candidates << name + u'.' + extension;
    }
    return candidates;
}

namespace {

// The file an open dialog takes for a name: the first of OpenNameCandidates that exists and is no
// folder, else a file of the name with one of the extensions in another letter case (also where the
// name ends in it), tried in their order. An open dialog returns a file; Windows, whose names the requests
// follow, takes a name in any case.
std::optional<QString> ExistingOpenName(const QString& path, const QString& nameFilter,
                                        const QString& defaultExtension) {
    for (const QString& candidate : OpenNameCandidates(path, nameFilter, defaultExtension)) {
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // A name typed with one of the extensions in another case than the file's is that file too.
    for (const QString& extension : OpenExtensions(nameFilter, defaultExtension)) {
        const QString dotted = u'.' + extension;
        if (auto other = FileWithExtensionInOtherCase(path + dotted, extension.size())) {
            return other;
        }
        if (path.endsWith(dotted, Qt::CaseInsensitive)) {
            if (auto other = FileWithExtensionInOtherCase(path, extension.size())) {
                return other;
            }
        }
    }
    return std::nullopt;
}

// The name a save dialog gives: its path, or where nothing is there and the path ends in the default
// extension in any case, the file of that name with the extension in another case (on Windows they
// are one file), which the service then asks about.
QString FinalSaveName(const QString& path, const QString& defaultExtension) {
    if (defaultExtension.isEmpty() || QFileInfo::exists(path) ||
        !base::EqualNoCase(path.right(defaultExtension.size()).toStdString(),
                           defaultExtension.toStdString())) {
        return path;
    }
    return FileWithExtensionInOtherCase(path, defaultExtension.size()).value_or(path);
}

// Qt's own open dialog, which takes the file ExistingOpenName finds under the picked filter, in
// place of Qt's default suffix (which it appends to every name without a dot, and a native dialog to
// every name it returns). Without Q_OBJECT on purpose: Qt offers the desktop's native dialog only to
// a dialog whose class name is QFileDialog's, and ChosenPath resolves what a native dialog returns.
class OpenFileDialog final : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& caption, const QString& folder, QString extension)
        : QFileDialog(parent, caption, folder), extension_(std::move(extension)) {}

    // What the run of a native dialog ends with where it was accepted with a name for which the
    // open rule finds no file: neither accepted nor rejected.
    static constexpr int kRefusedName = 2;

    // The name a native dialog's run ended on with kRefusedName (none once taken).
    std::optional<QString> TakeRefusedName() { return std::exchange(refused_, std::nullopt); }

    // Makes the next showing of a native dialog come in the folder it was in when its run ended,
    // with nothing selected, and the name typed in its name field as the user left it (relative
    // to the folder where it lies under it). A folder is the one the dialog comes in, with no name.
    void ShowAgainWith(const QString& name) {
        if (QFileInfo(name).isDir()) {
            setDirectory(name);
            return;
        }
        setDirectory(folder_);
        // The selection Qt gives the dialog at its showing stays in that folder: a file of the
        // name there, which does not exist and selects nothing.
        selectFile(QFileInfo(name).fileName());
        const QString relative = QDir(folder_).relativeFilePath(name);
        retype_ = relative.startsWith(QStringLiteral("../")) ? name : relative;
    }

protected:
    void accept() override {
        const std::optional<QString> existing = Existing();
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        if (edit == nullptr || !edit->isVisible()) {
            // A native dialog returns whatever name was typed. One that gives no file ends the
            // dialog's run, so that the desktop's dialog takes no input while the service refuses
            // the name; the service shows it again as the user left it.
            const QStringList files = selectedFiles();
            if (!existing && files.size() == 1) {
                refused_ = files.front();
                folder_ = directory().absolutePath();
                done(kRefusedName);
                return;
            }
        } else if (existing && *existing != selectedFiles().front()) {
            // Qt checks the name in its file-name line, so the line gets the name that exists.
            edit->setText(*existing);
        }
        QFileDialog::accept();
    }

    // Qt disables Open for a name that its filter hides or that does not exist; the button is
    // enabled again wherever the dialog takes the name. Qt makes its buttons when the mode is set,
    // so the Open button is watched once the dialog shows: after Qt's own update on each change of
    // the typed name (connected later than Qt's, so called after it), whenever Qt disables it
    // otherwise, and when the user picks another filter, which Qt does not look at.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (const std::optional<QString> name = std::exchange(retype_, std::nullopt)) {
            TypeIntoNativeOpenDialog(*name);
        }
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
        connect(edit, &QLineEdit::textChanged, this, [this] {
            overridden_ = false;
            UpdateOpen();
        });
        connect(this, &QFileDialog::filterSelected, this, [this] { UpdateOpen(); });
        UpdateOpen();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == open_ && event->type() == QEvent::EnabledChange && !adjusting_) {
            overridden_ = false;
            UpdateOpen();
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The file the dialog takes for the one name it holds, under the filter picked now; none for
    // a name that is a folder, which Qt enters.
    std::optional<QString> Existing() const {
        const QStringList files = selectedFiles();
        if (files.size() != 1 || QFileInfo(files.front()).isDir()) {
            return std::nullopt;
        }
        return ExistingOpenName(files.front(), selectedNameFilter(), extension_);
    }

    // Enables Open that Qt disabled where the dialog takes the name, and gives Qt's own verdict
    // back where it no longer does (after another filter was picked).
    void UpdateOpen() {
        if (open_.isNull()) {
            return;
        }
        const bool enabled = !open_->testAttribute(Qt::WA_ForceDisabled);
        const bool enable = Existing().has_value() || (enabled && !overridden_);
        if (enable != enabled) {
            overridden_ = enable;
            adjusting_ = true;
            open_->setEnabled(enable);
            adjusting_ = false;
        }
    }

    QString extension_;
    std::optional<QString> refused_;
    QString folder_;                 // the folder a native dialog was in when its run ended
    std::optional<QString> retype_;  // the name to type into a native dialog at its next showing
    QPointer<QPushButton> open_;
    bool overridden_ = false;  // Open is enabled where Qt's own verdict disabled it
    bool adjusting_ = false;   // the change of Open's state is this dialog's own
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
    if (caption.isEmpty()) {
        // The title Qt's own dialog gives itself, which a native dialog and a box over the dialog
        // would otherwise go without.
        const char* const title = request.kind == FileDialogRequest::Kind::Save     ? "Save As"
                                  : request.kind == FileDialogRequest::Kind::Folder ? "Find Directory"
                                                                                    : "Open";
        dialog->setWindowTitle(QCoreApplication::translate("QFileDialog", title));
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
            // A dialog asks about the name as typed (a native one before Qt appends the extension):
            // the service asks about the name it returns, once it is closed.
            dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
            break;
        case FileDialogRequest::Kind::Open:
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
    }
    QStringList filters;
    for (const std::string& filter : DialogNameFiltersFromWindows(request.filter)) {
        filters << QString::fromStdString(filter);
    }
    if (!filters.isEmpty()) {
        // Qt's own dialog shows each filter as the request names it, without its case-free group.
        dialog->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog->setNameFilters(filters);
    }
    if (!request.fileName.empty()) {
        dialog->selectFile(QString::fromStdString(request.fileName));
    }
    return dialog;
}

namespace {

// Runs a box of BuildMessageBox modally and gives its answer.
int RunBox(QMessageBox& box) {
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    return AnswerForButton(clicked ? box.standardButton(const_cast<QAbstractButton*>(clicked))
                                   : QMessageBox::Cancel);
}

}  // namespace

int RunMessageBox(const std::string& text, const std::string& caption, unsigned flags, QWidget* parent) {
    return RunBox(*BuildMessageBox(text, caption, flags, parent));
}

int QtUiService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return RunMessageBox(text, caption, flags);
}

std::optional<std::string> ChosenPath(const QFileDialog& dialog, const FileDialogRequest& request) {
    const QStringList files = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || files.isEmpty()) {
        return std::nullopt;
    }
    const QString defaultExtension = QString::fromStdString(request.defaultExtension);
    if (request.kind == FileDialogRequest::Kind::Save) {
        return FinalSaveName(files.front(), defaultExtension).toStdString();
    }
    if (request.kind != FileDialogRequest::Kind::Open) {
        return files.front().toStdString();
    }
    if (const auto existing =
            ExistingOpenName(files.front(), dialog.selectedNameFilter(), defaultExtension)) {
        return existing->toStdString();
    }
    return std::nullopt;
}

namespace {

// Runs a box with the dialog's title over a file dialog whose run has ended, as its child.
int RunBoxOverDialog(QFileDialog& dialog, const std::string& text, unsigned flags) {
    return RunBox(*BuildMessageBox(text, dialog.windowTitle().toStdString(), flags, &dialog));
}

// Whether a closed save dialog gives the path it chose, the final name with the default extension,
// by one rule for Qt's own dialog and a native one: never a folder (Qt's own dialog enters it
// itself), and a file that exists only where the request asks and the user answers Yes in a box
// over the dialog.
bool TakesSavePath(QFileDialog& dialog, const FileDialogRequest& request, const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
        return false;
    }
    if (!request.confirmReplace || !info.exists()) {
        return true;
    }
    const std::string question =
        info.fileName().toStdString() + " already exists. Do you want to replace it?";
    return RunBoxOverDialog(dialog, question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

// The name an open dialog was closed as accepted with where the open rule finds no file for it,
// without the checks of its accept (Qt's own dialog refuses such a name itself, and so does the
// service's accept of a native one).
std::optional<QString> OpenNameWithoutFile(const QFileDialog& dialog, const FileDialogRequest& request,
                                           const std::optional<std::string>& path) {
    const QStringList files = dialog.selectedFiles();
    if (path || request.kind != FileDialogRequest::Kind::Open || dialog.result() != QDialog::Accepted ||
        files.isEmpty()) {
        return std::nullopt;
    }
    return files.front();
}

// Gives an open dialog back to the user with a name that gives no file (native: the dialog where its
// run ended on the name, else null), as Qt's own dialog stays: a
// name that is not a folder is first refused in Qt's own words; a folder comes back without a word,
// as a save's does. The dialog's run has ended, so nothing but the box takes input while it is up,
// and a Cancel or close given to the dialog shown again ends the request. The box of a native
// dialog, whose run the service's accept ended, comes over the program's window, above every other
// window, and the dialog comes back in its folder with the name typed and nothing selected (a native
// dialog would select only a file that exists, and go to the folder of a path); the box of a dialog
// that closed as accepted without the checks of its accept comes over the dialog, which comes back
// with the name. Either takes up the filter the user picked.
void RefuseOpenName(QFileDialog& dialog, const QString& name, OpenFileDialog* native) {
    const QFileInfo info(name);
    if (!info.isDir()) {
        const QString text =
            QCoreApplication::translate("QFileDialog",
                                        "%1\nFile not found.\nPlease verify the correct file name was given.")
                .arg(info.fileName());
        if (native != nullptr) {
            RunMessageBox(text.toStdString(), dialog.windowTitle().toStdString(),
                          MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST, dialog.parentWidget());
        } else {
            RunBoxOverDialog(dialog, text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        }
    }
    if (native != nullptr) {
        native->ShowAgainWith(name);
    } else if (info.isDir()) {
        dialog.selectFile(name);
    }
    dialog.selectNameFilter(dialog.selectedNameFilter());
}

}  // namespace

std::optional<std::string> QtUiService::FileDialog(const FileDialogRequest& request) {
    const auto dialog = BuildFileDialog(request);
    auto* const open = dynamic_cast<OpenFileDialog*>(dialog.get());
    for (;;) {
        dialog->exec();
        std::optional<std::string> path;
        std::optional<QString> refused = open != nullptr ? open->TakeRefusedName() : std::nullopt;
        OpenFileDialog* const native = refused ? open : nullptr;
        if (!refused) {
            path = ChosenPath(*dialog, request);
            refused = OpenNameWithoutFile(*dialog, request, path);
        }
        if (refused) {
            RefuseOpenName(*dialog, *refused, native);
            continue;
        }
        if (!path || request.kind != FileDialogRequest::Kind::Save ||
            TakesSavePath(*dialog, request, *path)) {
            return path;
        }
        // Back to the user, in the folder and with the name the dialog gave.
        dialog->selectFile(QString::fromStdString(*path));
    }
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
