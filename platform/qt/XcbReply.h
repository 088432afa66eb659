// The X server's replies through xcb, owned: each is freed with its holder. An error the server
// answers a request with is taken and freed where the reply is, so that it reaches no event queue;
// the reply is then null.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::qt {

template <typename Reply>
using XcbOwned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbOwned<Reply> XcbOwn(Reply* reply) {
    return XcbOwned<Reply>(reply, &std::free);
}

// The reply to the request of the cookie, through its reply function (xcb_get_property_reply and
// the like).
template <typename Reply, typename Cookie>
XcbOwned<Reply> XcbReply(Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         xcb_connection_t* connection, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XcbOwned<Reply> owned = XcbOwn(reply(connection, cookie, &error));
    std::free(error);
    return owned;
}

// The atom of the name, XCB_ATOM_NONE where the server gives none.
inline xcb_atom_t XcbAtom(xcb_connection_t* connection, const char* name) {
    const auto reply =
        XcbReply(&xcb_intern_atom_reply, connection,
                 xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace platform::qt
