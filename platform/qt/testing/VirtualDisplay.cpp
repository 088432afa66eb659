/*
 * Starts an Xvfb server and drives it over an xcb connection: it lists the windows, moves the
 * focus, and sends keys and clicks through XTEST as if from real devices. The constructor goes
 * stage by stage and stops at the first that fails, with the reason in why_; the methods that talk
 * to the server need it to have got through. Focus, Key, Click and CloseByWindowManager end in a
 * round trip, after which the server has handled their requests. What a program or window manager
 * does in answer may come later, and WaitUntil is there to wait for it.
 */
#include "platform/qt/testing/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/qt/XcbReply.h"

namespace fwtest {

namespace {

using platform::qt::XcbAtom;
using platform::qt::XcbOwned;
using platform::qt::XcbReply;

// This bounds each stage of a start, and also the time a process gets to end by itself before it
// is killed.
constexpr int kStartSeconds = 30;
// How deep under the root a window manager's frames hold a program's window.
constexpr int kFrameDepth = 3;

// The length counts units of 4 bytes, so at most 4096 bytes of a value come back. A property the
// window lacks still gives a reply, with the type XCB_ATOM_NONE; a window that is gone gives null.
XcbOwned<xcb_get_property_reply_t> Property(xcb_connection_t* connection, uint32_t window,
                                            xcb_atom_t property, xcb_atom_t type) {
    return XcbReply(&xcb_get_property_reply, connection,
                    xcb_get_property(connection, 0, window, property, type, 0, 1024));
}

// The first window of a property, 0 where it names none.
uint32_t WindowOf(const xcb_get_property_reply_t* reply) {
    // A property of another type than the one asked for comes back with its format but without a
    // value, so the length is checked as well.
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < 4) {
        return 0;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

// The program's window that a window manager's frame holds: the first under it, breadth first, that
// the window manager marked as managed (WM_STATE); the window itself where none is (no window
// manager runs, or the window is no frame).
uint32_t ProgramWindow(xcb_connection_t* connection, uint32_t window, xcb_atom_t wmState) {
    std::vector<uint32_t> level{window};
    // Depth 0 is the window itself, so with a kFrameDepth of 3 up to four levels are looked at.
    for (int depth = 0; depth <= kFrameDepth && !level.empty(); ++depth) {
        std::vector<uint32_t> next;
        for (const uint32_t candidate : level) {
            const auto state = Property(connection, candidate, wmState, XCB_ATOM_ANY);
            if (state && state->type != XCB_ATOM_NONE) {
                return candidate;
            }
            const auto tree =
                XcbReply(&xcb_query_tree_reply, connection, xcb_query_tree(connection, candidate));
            // A window destroyed since its parent was listed gives no tree and is passed over.
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        level = std::move(next);
    }
    return window;
}

// The value carries no terminating zero, so the string is made from the reply's length, which for
// format 8 is in bytes.
std::string Text(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<size_t>(xcb_get_property_value_length(reply)));
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        why_ = "Xvfb is not installed (scripts/setup installs it)";
        return;
    }
    // The server writes the number of the display it found free to the descriptor it is given.
    server_.setProgram(xvfb);
    // Descriptor 1 is the server's standard output, which QProcess pipes to this program; the loop
    // below reads the number from it.
    server_.setArguments({"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray number;
    // The number may come in pieces, and only the newline shows that it is complete: "1" then
    // "2\n" gives ":12". A server that ends early stops the loop before the time is up.
    while (!number.endsWith('\n') && server_.state() != QProcess::NotRunning &&
           elapsed.elapsed() < kStartSeconds * 1000) {
        server_.waitForReadyRead(100);
        number += server_.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        why_ = "Xvfb did not start a display";
        return;
    }
    name_ = ":" + number.trimmed().toStdString();
    connection_ = xcb_connect(name_.c_str(), nullptr);
    // xcb_connect gives a connection object even when it fails, and that too has to be released;
    // connection_ stays set, so the destructor does it.
    if (xcb_connection_has_error(connection_) != 0) {
        why_ = "cannot connect to the display " + name_ + " of Xvfb";
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
    if (test == nullptr || test->present == 0) {
        why_ = "Xvfb has no XTEST extension to type with";
        return;
    }
    firstKeycode_ = setup->min_keycode;
    // The table covers the whole range of keycodes: from 8 to 255 that is 248 of them, a count
    // that still fits the request's 8 bits.
    const auto mapping =
        XcbReply(&xcb_get_keyboard_mapping_reply, connection_,
                 xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                          static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)));
    if (!mapping) {
        why_ = "cannot read the keyboard mapping of Xvfb";
        return;
    }
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The keysyms lie inside the reply, which is freed at the end of the constructor, so they are
    // copied.
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

VirtualDisplay::~VirtualDisplay() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
    // The window manager is ended before the server, as it is a client of that display.
    for (QProcess* process : {&windowManager_, &server_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(kStartSeconds * 1000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

// Gives an empty string once openbox manages the display, otherwise the reason. Where it is not
// installed the reason is all the caller gets; a failed start is also recorded as a test failure.
std::string VirtualDisplay::StartWindowManager(const std::string& home) {
    const QString program = QStandardPaths::findExecutable("openbox");
    if (program.isEmpty()) {
        return "openbox, the window manager, is not installed (scripts/setup installs it)";
    }
    // Its configuration is the installed one: nothing of the user's is read.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(name_));
    // Each variable's name serves as its folder's name too: a home of "/tmp/t" gives HOME the
    // folder "/tmp/t/HOME".
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QString::fromStdString(home + "/" + name);
        QDir().mkpath(path);
        environment.insert(name, path);
    }
    windowManager_.setProcessEnvironment(environment);
    windowManager_.setProgram(program);
    windowManager_.setArguments({"--sm-disable"});
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.setStandardErrorFile(QProcess::nullDevice());
    windowManager_.start();
    if (!windowManager_.waitForStarted(kStartSeconds * 1000)) {
        const std::string why =
            "openbox, the window manager, cannot be started: " + windowManager_.errorString().toStdString();
        ADD_FAILURE() << why;
        return why;
    }
    // A window manager that manages the display names its own window on the root, and the window
    // names itself (EWMH's check that it still runs).
    const xcb_atom_t check = XcbAtom(connection_, "_NET_SUPPORTING_WM_CHECK");
    // The condition also holds once the process has ended, so that a failed start does not use up
    // the whole time; the state is therefore looked at again after the wait.
    const bool managing = WaitUntil(
        [&] {
            const uint32_t own = WindowOf(Property(connection_, root_, check, XCB_ATOM_WINDOW).get());
            // The second look rules out a property left on the root by a manager that is gone: its
            // window no longer exists, so it cannot name itself.
            if (own != 0 && WindowOf(Property(connection_, own, check, XCB_ATOM_WINDOW).get()) == own) {
                return true;
            }
            // Whether it ended is looked at here, without an event loop.
            windowManager_.waitForFinished(0);
            return windowManager_.state() == QProcess::NotRunning;
        },
        kStartSeconds);
    if (!managing || windowManager_.state() == QProcess::NotRunning) {
        const std::string why = "openbox, the window manager, did not start on the display " + name_;
        ADD_FAILURE() << why;
        return why;
    }
    return {};
}

// True means that the window manager has dealt with everything that reached it before the request.
// It needs a running one; without an answer the wait runs out and the result is false.
bool VirtualDisplay::SyncWindowManager() {
    // It answers a request for the frame it would give a window that is not shown, in order with
    // what reached it before.
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = XcbAtom(connection_, "_NET_REQUEST_FRAME_EXTENTS");
    // A request to the window manager goes to the root with these two masks, which is where a
    // manager listens, and not to the window it is about.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    const xcb_atom_t extents = XcbAtom(connection_, "_NET_FRAME_EXTENTS");
    const bool answered = WaitUntil([&] {
        const auto reply = Property(connection_, window, extents, XCB_ATOM_CARDINAL);
        // The answer is four 32-bit numbers, one for each side of the frame, hence 16 bytes.
        return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 16;
    });
    xcb_destroy_window(connection_, window);
    RoundTrip();
    return answered;
}

// Lists the program windows on show from the bottom of the stack to the top, the order in which
// the server gives the root's children.
std::vector<XWindow> VirtualDisplay::Windows() const {
    std::vector<XWindow> windows;
    const auto tree = XcbReply(&xcb_query_tree_reply, connection_, xcb_query_tree(connection_, root_));
    if (!tree) {
        return windows;
    }
    const xcb_atom_t netName = XcbAtom(connection_, "_NET_WM_NAME");
    const xcb_atom_t utf8 = XcbAtom(connection_, "UTF8_STRING");
    const xcb_atom_t wmState = XcbAtom(connection_, "WM_STATE");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = XcbReply(&xcb_get_window_attributes_reply, connection_,
                                         xcb_get_window_attributes(connection_, children[i]));
        // Windows with override-redirect, such as menus and tooltips, bypass the window manager
        // and are left out, as are those not on show.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->override_redirect != 0) {
            continue;
        }
        XWindow window;
        // Under a window manager the root's child is the frame, while the title, the owner and the
        // size wanted here are those of the window inside it.
        window.id = ProgramWindow(connection_, children[i], wmState);
        window.title = Text(Property(connection_, window.id, netName, utf8).get());
        if (window.title.empty()) {
            window.title = Text(Property(connection_, window.id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).get());
        }
        window.transientFor =
            WindowOf(Property(connection_, window.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).get());
        const auto geometry =
            XcbReply(&xcb_get_geometry_reply, connection_, xcb_get_geometry(connection_, window.id));
        // The geometry's own position is relative to the parent, so the window's corner is
        // translated to the root: at (1, 20) in a borderless frame at (100, 50) it gives (101,
        // 70).
        const auto place = XcbReply(&xcb_translate_coordinates_reply, connection_,
                                    xcb_translate_coordinates(connection_, window.id, root_, 0, 0));
        if (geometry && place) {
            window.x = place->dst_x;
            window.y = place->dst_y;
            window.width = geometry->width;
            window.height = geometry->height;
        }
        windows.push_back(window);
    }
    return windows;
}

void VirtualDisplay::Focus(uint32_t window) {
    // Should the window go away, the focus falls back to whichever window is under the pointer.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // The focus is set once the server answers a request sent after it.
    RoundTrip();
}

// The table holds keysymsPerKeycode_ entries for each key, and the loop compares only the first,
// the one the key gives without a modifier. With 7 entries a key and a first keycode of 8, a match
// at index 210 is keycode 8 + 210 / 7 = 38. A keysym that is no key's first entry fails the test
// and gives 0.
uint8_t VirtualDisplay::Keycode(uint32_t keysym) const {
    for (size_t i = 0; keysymsPerKeycode_ != 0 && i < keysyms_.size(); i += keysymsPerKeycode_) {
        if (keysyms_[i] == keysym) {
            return static_cast<uint8_t>(firstKeycode_ + i / keysymsPerKeycode_);
        }
    }
    ADD_FAILURE() << "no key for the keysym " << keysym;
    return 0;
}

// Only queues the event; the caller ends its sequence with RoundTrip. The root matters for a
// motion alone, as the screen its coordinates belong to.
void VirtualDisplay::Fake(uint8_t type, uint8_t detail, int x, int y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
}

// Any request with a reply would do: waiting for the reply sends what is queued, and the server
// handles one connection's requests in order.
void VirtualDisplay::RoundTrip() const {
    XcbReply(&xcb_get_input_focus_reply, connection_, xcb_get_input_focus(connection_));
}

// The held keys go down in the order given and come up in reverse around the key, as on a
// keyboard: Control and Shift with a key are released Shift first.
void VirtualDisplay::Key(uint32_t keysym, std::initializer_list<uint32_t> held) {
    for (const uint32_t modifier : held) {
        Fake(XCB_KEY_PRESS, Keycode(modifier));
    }
    const uint8_t keycode = Keycode(keysym);
    Fake(XCB_KEY_PRESS, keycode);
    Fake(XCB_KEY_RELEASE, keycode);
    for (auto modifier = std::rbegin(held); modifier != std::rend(held); ++modifier) {
        Fake(XCB_KEY_RELEASE, Keycode(*modifier));
    }
    // The keys are the server's once it answers a request sent after them.
    RoundTrip();
}

void VirtualDisplay::Type(const std::string& text) {
    for (const char c : text) {
        // The keysym of a Latin-1 character equals its code, and the cast keeps a byte above 127
        // from turning negative. No modifier is held, so each character must be one that its key
        // gives without Shift.
        Key(static_cast<unsigned char>(c));
    }
}

void VirtualDisplay::Click(int x, int y) {
    constexpr uint8_t kFirstButton = 1;
    // A button event happens where the pointer is, so the pointer moves first; detail 0 makes the
    // move absolute, in the root coordinates that Windows reports.
    Fake(XCB_MOTION_NOTIFY, 0, x, y);
    Fake(XCB_BUTTON_PRESS, kFirstButton);
    Fake(XCB_BUTTON_RELEASE, kFirstButton);
    RoundTrip();
}

// Asks the window manager to close the window, as a task bar would. The round trip covers only the
// passing on of the request, so the window may still be there on return.
void VirtualDisplay::CloseByWindowManager(uint32_t window) {
    constexpr uint32_t kFromPager = 2;  // the source a pager or a task bar names
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = XcbAtom(connection_, "_NET_CLOSE_WINDOW");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kFromPager;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    RoundTrip();
}

// The condition is tried before the clock is looked at, so it runs at least once even with 0
// seconds. No Qt event loop runs meanwhile: a condition that depends on this process's own events
// has to process them itself.
bool WaitUntil(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() >= seconds * 1000) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

}  // namespace fwtest
