#include "platform/qt/ToolkitStart.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Module.h"

namespace platform::qt {
namespace {

std::string g_programName;
QtMessageHandler g_previousHandler = nullptr;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

void SayNoDisplay(const std::string& reason) {
    std::fprintf(stderr, "%s: cannot open a display: %s\n", g_programName.c_str(), reason.c_str());
    std::fflush(stderr);
}

// Why the X server of DISPLAY cannot be reached; empty when a connection is accepted.
std::string XDisplayUnavailableReason() {
    const std::string display(Environment("DISPLAY"));
    if (display.empty()) {
        return "DISPLAY is not set";
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected ? std::string() : "could not connect to display " + display;
}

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
    SayNoDisplay(message.section(QLatin1Char('\n'), 0, 0).toStdString());
    // The half-made toolkit must not be torn down: its destructors would run into the same fault.
    _exit(kNoDisplayExitCode);
}

}  // namespace

std::string DisplayUnavailableReason() {
    const std::string_view chosen = Environment("QT_QPA_PLATFORM");
    if (chosen.empty() && Environment("XDG_SESSION_TYPE") == "wayland") {
        // The toolkit may pick its Wayland plugin for such a session.
        return {};
    }
    // A list of plugins tried in turn, each name followed by its options after a ':'; the
    // toolkit's default is X.
    std::string_view list = chosen.empty() ? std::string_view("xcb") : chosen;
    std::string reason;
    while (!list.empty()) {
        const size_t end = list.find(';');
        std::string_view name = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        name = name.substr(0, name.find(':'));
        if (name.empty()) {
            continue;
        }
        if (name != "xcb") {
            return {};
        }
        reason = XDisplayUnavailableReason();
        if (reason.empty()) {
            return {};
        }
    }
    return reason;
}

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
    g_programName = ProgramFileName();
    if (const std::string reason = DisplayUnavailableReason(); !reason.empty()) {
        SayNoDisplay(reason);
        return nullptr;
    }
    g_previousHandler = qInstallMessageHandler(StartMessageHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    std::setlocale(LC_NUMERIC, "C");
    return application;
}

}  // namespace platform::qt
