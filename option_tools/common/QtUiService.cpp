/*
 * Puts the platform's Windows-style UI requests on screen with Qt Widgets and translates the
 * answers back. MessageBox maps flag fields to an icon and buttons and the pressed button to an ID
 * code; ChooseFile sets up a file dialog, using QtFileFilter for its filter list. Both block until
 * the user answers, and no state is kept between calls.
 */
#include "option_tools/common/QtUiService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace optiontools {

using namespace platform;

int QtUiService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // activeWindow is null when no window of the program is active; the box then opens without a
    // parent.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    // The icon kind is one value held in bits 4 to 7, not a set of separate flags, so the field is
    // masked out and compared whole. The button set below sits in bits 0 to 3.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        // Also reached when a box with only OK is closed by Escape, because Qt takes a sole button
        // as the escape button.
        default:
            return IDOK;
    }
}

QString QtFileFilter(const std::string& windowsFilter) {
    const QStringList parts = QString::fromStdString(windowsFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Entries are taken in pairs. "BIN Files (*.bin)|*.bin||" splits into four parts, the last two
    // empty: the first pair gives "BIN Files (*.bin *.BIN)" and the empty name of the second ends
    // the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        if (name.isEmpty()) {
            break;
        }
        // The pattern list at the end of the name is dropped, since a new one is appended below. A
        // name that is nothing but a parenthesis is kept, as open is then 0.
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        if (open > 0 && name.endsWith(QLatin1Char(')'))) {
            name = name.left(open).trimmed();
        }
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                // Taken as a wildcard, "*.*" would match only names that contain a dot.
                pattern = QStringLiteral("*");
            }
            for (const QString& form : {pattern, pattern.toLower(), pattern.toUpper()}) {
                if (!patterns.contains(form)) {
                    patterns << form;
                }
            }
        }
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtUiService::ChooseFile(const FileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
    dialog.setNameFilter(QtFileFilter(request.filter));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    // "bin", ".bin" and "*.bin" all come out as "bin".
    QString suffix = QString::fromStdString(request.defaultExtension);
    suffix.remove(QLatin1Char('*'));
    if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!request.initialPath.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialPath));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

void QtUiService::ProcessEvents() {
    QApplication::processEvents();
}

}  // namespace optiontools
