#include "platform/qt/ToolkitStart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::qt {
namespace {

const char* g_programName = "";
QtMessageHandler g_previousHandler = nullptr;

// While the application object is made: warnings go on as before; the fatal message of a
// toolkit without a display ends the process with a status instead of an abort.
void StartMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler != nullptr) {
            g_previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
        return;
    }
    const std::string reason = message.section(QLatin1Char('\n'), 0, 0).toStdString();
    std::fprintf(stderr, "%s: cannot open a display: %s\n", g_programName, reason.c_str());
    std::fflush(stderr);
    // The half-made toolkit must not be torn down: its destructors would run into the same fault.
    _exit(kNoDisplayExitCode);
}

}  // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const char* programName) {
    g_programName = programName != nullptr ? programName : "";
    g_previousHandler = qInstallMessageHandler(StartMessageHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    return application;
}

}  // namespace platform::qt
