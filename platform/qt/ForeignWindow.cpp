#include "platform/qt/ForeignWindow.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/qt/XcbReply.h"

namespace platform::qt {

namespace {

// How deep under the root a window manager's frames hold a client's window: none without a window
// manager, one or two frames with one.
constexpr int kFrameDepth = 3;

// A window under the root, with the place among the root's children of the one that holds it (the
// higher, the higher it is stacked).
struct Placed {
    xcb_window_t window = 0;
    size_t rank = 0;
};

}  // namespace

std::unique_ptr<QWindow> ForeignWindowOnShow() {
    auto* const x11 =
        qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* const connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return nullptr;
    }
    std::set<xcb_window_t> qts;
    for (const QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() != nullptr) {
            qts.insert(static_cast<xcb_window_t>(window->winId()));
        }
    }
    // Every client names its process on its top-level windows; a frame names none.
    const xcb_atom_t pidAtom = XcbAtom(connection, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE) {
        return nullptr;
    }
    const auto pid = static_cast<uint32_t>(getpid());
    std::vector<Placed> level;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0;
         xcb_screen_next(&screen)) {
        level.push_back({screen.data->root, 0});
    }
    std::optional<Placed> found;
    // Level by level, each level's requests sent before their replies are read.
    for (int depth = 0; depth <= kFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const Placed& parent : level) {
            trees.push_back(xcb_query_tree(connection, parent.window));
        }
        std::vector<Placed> children;
        for (size_t i = 0; i < trees.size(); ++i) {
            const auto tree = XcbReply(&xcb_query_tree_reply, connection, trees[i]);
            if (!tree) {
                continue;
            }
            const xcb_window_t* windows = xcb_query_tree_children(tree.get());
            for (int j = 0; j < xcb_query_tree_children_length(tree.get()); ++j) {
                children.push_back({windows[j], depth == 0 ? static_cast<size_t>(j) : level[i].rank});
            }
        }
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_property_cookie_t>> asked;
        for (const Placed& child : children) {
            asked.emplace_back(
                xcb_get_window_attributes(connection, child.window),
                xcb_get_property(connection, 0, child.window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        }
        level.clear();
        for (size_t i = 0; i < children.size(); ++i) {
            const auto attributes = XcbReply(&xcb_get_window_attributes_reply, connection, asked[i].first);
            const auto owner = XcbReply(&xcb_get_property_reply, connection, asked[i].second);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            if (!owner || owner->format != 32 || xcb_get_property_value_length(owner.get()) < 4) {
                level.push_back(children[i]);
                continue;
            }
            if (*static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid &&
                attributes->override_redirect == 0 && !qts.contains(children[i].window) &&
                (!found || children[i].rank >= found->rank)) {
                found = children[i];
            }
        }
    }
    if (!found) {
        return nullptr;
    }
    return std::unique_ptr<QWindow>(QWindow::fromWinId(found->window));
}

}  // namespace platform::qt
