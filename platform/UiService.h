// Every message box and file dialog of the suite goes through one service. The programs install
// a Qt implementation; tests install a recorder that answers from a script. Without one, a
// message goes to standard error and the default answer is given.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Buttons and icons as the message-box flags combine them.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,  // the second button (No of Yes and No) is the default
    MB_DEFBUTTON3 = 0x200,  // the third button (Cancel of Yes, No and Cancel) is the default
    MB_TOPMOST = 0x40000,   // the box stays above every other window
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The buttons a box of these flags shows, as their answers in the order the flags name them, and
// the index of the default among them: the one the flags name (MB_DEFBUTTON2, MB_DEFBUTTON3), the
// first where they name none the box has.
struct BoxButtons {
    std::span<const int> answers;
    size_t byDefault = 0;
};
BoxButtons ButtonsOf(unsigned flags);

// An open, save or folder dialog. The filter has the Windows form: description and patterns
// alternating, each ended by '|', the list ended by another '|' ("Bin (*.bin)|*.bin;*.hdb||").
struct FileDialogRequest {
    enum class Kind { Open, Save, Folder } kind = Kind::Open;
    std::string caption{};
    std::string folder{};    // where the dialog starts; empty: the service's choice
    std::string fileName{};  // the name proposed (Save) or selected (Open)
    std::string filter{};    // empty: all files (not used for folders)
    // Appended (after a '.') by a save dialog to a name typed without an extension, before it asks
    // about overwriting; an open dialog takes a name that exists as it stands and adds the extension
    // only where the name does not exist and the name with it does; empty: none.
    std::string defaultExtension{};
    // A save dialog asks "<name> already exists. Do you want to replace it?" before it returns a
    // name (with the default extension) that exists, and No brings the dialog back; false takes an
    // existing name without a question (a file the caller reads, which need not exist yet). Only
    // saves ask.
    bool confirmReplace = true;
};

class UiService {
public:
    virtual ~UiService() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // The path chosen, or nothing when the user cancelled. Nothing to choose without a window
    // system.
    virtual std::optional<std::string> FileDialog(const FileDialogRequest& /*request*/) {
        return std::nullopt;
    }
    // Lets the user interface handle its pending events while a caller waits on its own thread
    // (a child process, a long copy). Nothing to do without a window system.
    virtual void ProcessEvents() {}
    // Delivers the events waiting for one window (a widget) and its children; a null window
    // handles every pending event.
    virtual void ProcessEventsFor(void* window) {
        if (window == nullptr) {
            ProcessEvents();
        }
    }
};

// The installed service; a console fallback until a program or test installs one.
UiService& GetUiService();
// Installs a service (not owned); null restores the fallback. Returns the previous one.
UiService* SetUiService(UiService* service);

inline void ProcessPendingEvents() {
    GetUiService().ProcessEvents();
}

inline void ProcessPendingEventsFor(void* window) {
    GetUiService().ProcessEventsFor(window);
}

inline int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return GetUiService().MessageBox(text, caption, flags);
}

inline std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
    return GetUiService().FileDialog(request);
}

}  // namespace platform
