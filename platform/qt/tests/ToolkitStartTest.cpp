// Whether a dialog program's toolkit can start, decided from the environment before it is made.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/ToolkitStart.h"
#include "platform/testing/ScopedEnv.h"

namespace {

// Each row sets three variables and gives the text expected back. A platform list needs a display
// only if no entry can do without X, so "xcb;offscreen" passes with DISPLAY unset while "xcb;xcb"
// fails. A named platform outranks the session type: "xcb" under a wayland session still needs
// DISPLAY. Empty platform and DISPLAY values give the same reason as unset ones.
TEST(ToolkitStart, TheDisplayIsNeededOnlyWhereEveryPlatformTriedIsX) {
    const struct {
        const char* platform;
        const char* session;
        const char* display;
        const char* reason;  // empty: the toolkit may start
    } cases[] = {
        {"offscreen", nullptr, nullptr, ""},
        {"minimal:enable_fonts", nullptr, nullptr, ""},
        {"wayland", nullptr, nullptr, ""},
        {nullptr, "wayland", nullptr, ""},
        {"xcb;offscreen", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"", "x11", "", "DISPLAY is not set"},
        {"xcb", "wayland", nullptr, "DISPLAY is not set"},
        {"xcb:nomitshm", nullptr, "no-display-here", "could not connect to display no-display-here"},
        {"xcb;xcb", nullptr, "no-display-here", "could not connect to display no-display-here"},
    };
    for (const auto& c : cases) {
        // The three guards are named locals so that they last until the row's check has run;
        // unnamed temporaries would end at their own statement.
        const fwtest::ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        const fwtest::ScopedEnv session("XDG_SESSION_TYPE", c.session);
        const fwtest::ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(platform::qt::DisplayUnavailableReason(), c.reason)
            << (c.platform ? c.platform : "(unset)") << " " << (c.session ? c.session : "(unset)") << " "
            << (c.display ? c.display : "(unset)");
    }
}

}  // namespace
