// An X display of a test's own (Xvfb, on a display number the server picks itself), with a window
// manager where the test starts one, and what a user does on it: the test finds the windows
// programs show there, gives one of them the keyboard, types and clicks, through the server's
// input extension, so that each toolkit and the window manager get the keys and clicks as they get
// them from a keyboard and a mouse. A test that needs it skips, saying why, where it cannot run.
#pragma once

#include <QProcess>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace fwtest {

// A program's top-level window as the server has it (inside the frame a window manager gives it).
struct XWindow {
    uint32_t id = 0;
    std::string title;          // its _NET_WM_NAME, else its WM_NAME
    uint32_t transientFor = 0;  // the window it is transient for (WM_TRANSIENT_FOR), 0 for none
    int x = 0;                  // where it lies on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty where the display runs; otherwise why it does not (no Xvfb, no keyboard extension).
    const std::string& Why() const { return why_; }
    // ":<number>", for DISPLAY.
    const std::string& Name() const { return name_; }

    // Starts the window manager that a desktop without its own would run (openbox: it keeps a
    // window transient for another over it, and gives a modal one the keyboard when its owner is
    // clicked), with its configuration files under home, and waits until it manages the display.
    // Empty where it does; otherwise why it does not: not installed, or (a failure of the test)
    // ended or never managing.
    std::string StartWindowManager(const std::string& home);
    // Waits until the window manager has done what it does for all that reached it before (the
    // clicks and keys given so far, the windows shown): true once it answered a request sent after
    // them.
    bool SyncWindowManager();

    // The top-level windows on show, bottom first as they are stacked: mapped ones that a window
    // manager would manage (menus, tooltips and completion pop-ups left out), each the program's
    // window inside its frame where a window manager runs.
    std::vector<XWindow> Windows() const;
    // Gives the window the keyboard: the keys typed next go to it.
    void Focus(uint32_t window);
    // Presses and releases the key of a keysym (X11/keysymdef.h) with the keys of held pressed.
    void Key(uint32_t keysym, std::initializer_list<uint32_t> held = {});
    // Types lower-case letters, digits and the unshifted punctuation of the keyboard.
    void Type(const std::string& text);
    // Moves the pointer to the point of the screen and clicks its first button there.
    void Click(int x, int y);
    // Asks the window manager to close the window, as its title bar's close or a pager does
    // (_NET_CLOSE_WINDOW to the root): the window manager asks the window's program to close it.
    void CloseByWindowManager(uint32_t window);

private:
    uint8_t Keycode(uint32_t keysym) const;
    void Fake(uint8_t type, uint8_t detail, int x = 0, int y = 0);
    // Waits until the server has handled every request sent before.
    void RoundTrip() const;

    QProcess server_;
    QProcess windowManager_;
    std::string why_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint8_t firstKeycode_ = 0;
    uint8_t keysymsPerKeycode_ = 0;
    std::vector<uint32_t> keysyms_;
};

// Polls the condition until it holds or the seconds have passed; true where it held. The bound
// only ends a test whose window never comes: how soon it comes changes nothing the test checks.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60);

}  // namespace fwtest
