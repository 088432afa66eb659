// A program that asks the UI service for a file to open as a dialog program does, on the display
// and platform theme its environment names: probe <folder> <filter> <default extension> <caption>.
// While the dialog is on show it prints "entered <folder>" for each folder the dialog enters and
// "current <path>" for each file it takes as the user's choice (for a native dialog also a name
// typed, once the dialog took it), so that whoever drives the dialog can wait for what the dialog
// holds. Then it prints "returned <path>" or "returned nothing", then "next folder <folder>", the
// folder a later dialog that names none opens in.
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <cstdio>

#include "platform/qt/QtUiService.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <filter> <default extension> <caption>\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    DialogWatch watch;
    application.installEventFilter(&watch);
    platform::qt::QtUiService ui;
    const std::optional<std::string> path = ui.FileDialog({.kind = platform::FileDialogRequest::Kind::Open,
                                                           .caption = argv[4],
                                                           .folder = argv[1],
                                                           .filter = argv[2],
                                                           .defaultExtension = argv[3]});
    std::printf("returned %s\n", path ? path->c_str() : "nothing");
    const QFileDialog next;
    std::printf("next folder %s\n", qPrintable(next.directory().absolutePath()));
    return 0;
}
