// A program that asks the UI service for a file to open as a dialog program does, on the display
// and platform theme its environment names: probe <folder> <filter> <default extension> <caption>.
// It prints "returned <path>" or "returned nothing", then "next folder <folder>", the folder a
// later dialog that names none opens in.
#include <QApplication>
#include <QFileDialog>
#include <cstdio>

#include "platform/qt/QtUiService.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <filter> <default extension> <caption>\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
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
