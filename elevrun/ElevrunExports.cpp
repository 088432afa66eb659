// The library's exports, plain C functions over one request object. Message boxes and the run-as
// dialog use Qt when the calling program has a QApplication, else the messages go to standard error
// and the dialog cannot be shown.
#include <QApplication>
#include <mutex>

#include "elevrun/Elevrun.h"
#include "elevrun/ElevrunDlg.h"
#include "elevrun/RememberedSettings.h"
#include "elevrun/Runas.h"
#include "elevrun/SystemIdentity.h"
#include "platform/UiService.h"
#include "platform/qt/QtUiService.h"

namespace {

#define FW_EXPORT extern "C" __attribute__((visibility("default")))

std::mutex g_requestLock;  // one request at a time

bool ShowDialog(elevrun::Runas& runas) {
    if (QApplication::instance() == nullptr) {
        platform::ShowMessageBox("Can not show the run-as dialog without a window system.", "Elevrun",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    CElevrunDlg dialog(runas);
    return dialog.exec() == QDialog::Accepted;
}

// The library's own UI service (it has its own copy of the platform layer) for one request.
class RequestUi {
public:
    RequestUi() {
        if (QApplication::instance() != nullptr)
            previous_ = platform::SetUiService(&service_), installed_ = true;
    }
    ~RequestUi() {
        if (installed_)
            platform::SetUiService(previous_);
    }
    RequestUi(const RequestUi&) = delete;
    RequestUi& operator=(const RequestUi&) = delete;

private:
    platform::qt::QtUiService service_;
    platform::UiService* previous_ = nullptr;
    bool installed_ = false;
};

int Run(const std::string& user, const std::string& appFullPath, const std::string& commandLine, int adminRequired,
        int rememberPassword, int forceDialog) {
    std::lock_guard<std::mutex> lock(g_requestLock);
    RequestUi ui;
    elevrun::SystemIdentity identity;
    elevrun::Runas runas(identity, elevrun::ExecInPlace, ShowDialog,
                         elevrun::RememberedSettings(elevrun::RememberedSettings::DefaultFile(), identity.ProcessUserName()));
    return runas.RunasUser(user, appFullPath, commandLine, adminRequired != 0, rememberPassword != 0, forceDialog != 0)
               ? 1
               : 0;
}

std::string Utf8(const char16_t* text) {
    return text == nullptr ? std::string() : elevrun::ToUtf8(text);
}

std::string Text(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

FW_EXPORT int RunasUserW(const char16_t* user, const char16_t* /*password*/, const char16_t* appFullPath,
                         const char16_t* commandLine, int adminRequired, int rememberPassword, int forceDialog) {
    return Run(Utf8(user), Utf8(appFullPath), Utf8(commandLine), adminRequired, rememberPassword, forceDialog);
}

FW_EXPORT int RunasUserA(const char* user, const char* /*password*/, const char* appFullPath, const char* commandLine,
                         int adminRequired, int rememberPassword, int forceDialog) {
    return Run(Text(user), Text(appFullPath), Text(commandLine), adminRequired, rememberPassword, forceDialog);
}

FW_EXPORT int IsUserAdminPrivilege() {
    elevrun::SystemIdentity identity;
    return elevrun::Runas(identity, {}, {}, elevrun::RememberedSettings({}, {})).IsUserAdminPrivilege() ? 1 : 0;
}

FW_EXPORT int IsElevated() {
    elevrun::SystemIdentity identity;
    return elevrun::Runas(identity, {}, {}, elevrun::RememberedSettings({}, {})).IsElevated() ? 1 : 0;
}
