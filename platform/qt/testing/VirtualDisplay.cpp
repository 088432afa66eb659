#include "platform/qt/testing/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fwtest {

namespace {

constexpr int kStartSeconds = 30;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> Own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto reply = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Owned<xcb_get_property_reply_t> Property(xcb_connection_t* connection, uint32_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
    return Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
}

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
    server_.setArguments({"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray number;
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
    const auto mapping = Own(xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    if (!mapping) {
        why_ = "cannot read the keyboard mapping of Xvfb";
        return;
    }
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

VirtualDisplay::~VirtualDisplay() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(kStartSeconds * 1000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
}

std::vector<XWindow> VirtualDisplay::Windows() const {
    std::vector<XWindow> windows;
    const auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_atom_t netName = Atom(connection_, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection_, "UTF8_STRING");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = Own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->override_redirect != 0) {
            continue;
        }
        XWindow window;
        window.id = children[i];
        window.title = Text(Property(connection_, children[i], netName, utf8).get());
        if (window.title.empty()) {
            window.title = Text(Property(connection_, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY).get());
        }
        const auto transient = Property(connection_, children[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        if (transient && transient->format == 32 && xcb_get_property_value_length(transient.get()) >= 4) {
            window.transientFor = *static_cast<const uint32_t*>(xcb_get_property_value(transient.get()));
        }
        windows.push_back(window);
    }
    return windows;
}

void VirtualDisplay::Focus(uint32_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // The focus is set once the server answers a request sent after it.
    Own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

uint8_t VirtualDisplay::Keycode(uint32_t keysym) const {
    for (size_t i = 0; keysymsPerKeycode_ != 0 && i < keysyms_.size(); i += keysymsPerKeycode_) {
        if (keysyms_[i] == keysym) {
            return static_cast<uint8_t>(firstKeycode_ + i / keysymsPerKeycode_);
        }
    }
    ADD_FAILURE() << "no key for the keysym " << keysym;
    return 0;
}

void VirtualDisplay::Fake(uint8_t type, uint8_t keycode) {
    xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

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
    Own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void VirtualDisplay::Type(const std::string& text) {
    for (const char c : text) {
        Key(static_cast<unsigned char>(c));
    }
}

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
