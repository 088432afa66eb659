// A program that asks the UI service for a file as a dialog program does, on the display and
// platform theme its environment names: probe <folder> <filter> <default extension> <caption>
// [open|save|folder] (an open where the kind is not given). It first shows a main window of its own,
// titled "Dialog probe", and waits until that is the active window, so that the window owns the
// dialog as a program's window does. While the dialog is on show it prints "entered <folder>" for
// each folder the dialog enters and "current <path>" for each file it takes as the user's choice (for
// a native dialog also a name typed, once the dialog took it), so that whoever drives the dialog can
// wait for what the dialog holds. Then it prints "returned <path>" or "returned nothing", then "next
// folder <folder>", the folder a later dialog that names none opens in. It keeps running, prints
// "click" for each click of the first mouse button on its window and ends when the window is closed.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileDialog>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "platform/qt/QtUiService.h"

namespace {

// How long the window may take to become the active one; a window manager that never activates it
// ends the probe with a message.
constexpr int kActiveSeconds = 60;
constexpr int kUsageError = 2;
constexpr int kNotActive = 3;

void Print(const char* what, const QString& path) {
    std::printf("%s %s\n", what, qPrintable(path));
    std::fflush(stdout);
}

// Connects to each file dialog as it is shown, before the events that follow its showing.
class DialogWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && !dialog->property("fwWatched").toBool()) {
            dialog->setProperty("fwWatched", true);
            connect(dialog, &QFileDialog::directoryEntered,
                    [](const QString& folder) { Print("entered", folder); });
            connect(dialog, &QFileDialog::currentChanged,
                    [](const QString& path) { Print("current", path); });
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's main window: it reports each click it gets.
class MainWindow final : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            std::printf("click\n");
            std::fflush(stdout);
        }
        QWidget::mousePressEvent(event);
    }
};

platform::FileDialogRequest::Kind KindNamed(const char* name) {
    if (std::strcmp(name, "save") == 0) {
        return platform::FileDialogRequest::Kind::Save;
    }
    if (std::strcmp(name, "folder") == 0) {
        return platform::FileDialogRequest::Kind::Folder;
    }
    return platform::FileDialogRequest::Kind::Open;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <folder> <filter> <default extension> <caption> [open|save|folder]\n",
                     argv[0]);
        return kUsageError;
    }
    QApplication application(argc, argv);
    DialogWatch watch;
    application.installEventFilter(&watch);
    MainWindow window;
    window.setWindowTitle("Dialog probe");
    window.resize(900, 700);
    window.show();
    window.activateWindow();
    const QDeadlineTimer deadline(kActiveSeconds * 1000);
    while (QApplication::activeWindow() != &window && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (QApplication::activeWindow() != &window) {
        std::fprintf(stderr, "the probe's window did not become the active window\n");
        return kNotActive;
    }
    platform::qt::QtUiService ui;
    const std::optional<std::string> path = ui.FileDialog({.kind = KindNamed(argc == 6 ? argv[5] : "open"),
                                                           .caption = argv[4],
                                                           .folder = argv[1],
                                                           .filter = argv[2],
                                                           .defaultExtension = argv[3]});
    std::printf("returned %s\n", path ? path->c_str() : "nothing");
    const QFileDialog next;
    std::printf("next folder %s\n", qPrintable(next.directory().absolutePath()));
    std::fflush(stdout);
    return QApplication::exec();
}
