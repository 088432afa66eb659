// The main window's tool commands: the option tools and the serial-number generator, the help
// documents and their list, the online updater and the hidden debug dialog. Programs start through
// the launcher with an argument vector, documents open with the desktop's opener.
#include <sys/stat.h>

#include <optional>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/OnlineUpdater.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/dialogs/FusewrightDebugModeDlg.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/support/ProcessErrorMessage.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightDocumentListDlg.h"
#include "fusewright/window/HelpDocuments.h"
#include "platform/Launcher.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";

// One row ties a menu command to the handler name written in its log lines and to the two path
// parts of its program. With a base folder of "/opt/app/", the first row gives
// "/opt/app/ZT600Option/ZT600OptionSetting".
struct OptionTool {
    int id;
    const char* handler;
    const char* folder;
    const char* program;
};
// Folder and program names follow no common pattern (ZT600Option, ZT100_Option, ZT500_OptionTool),
// so each is spelled out and must match the installed tree exactly. Keep the ids unique, because
// the lookup takes the last match.
const OptionTool kOptionTools[] = {
    {ID_ZT600_OTP, "OnMenuBtnOPTIONSETTINGS_ZT600OTP", "ZT600Option", "ZT600OptionSetting"},
    {ID_ZT100_OTP, "OnMenuBtnOPTIONSETTINGS_ZT100OTP", "ZT100_Option", "ZT100_OptionTool"},
    {ID_ZT500_OTP, "OnMenuBtnOPTIONSETTINGS_ZT500OTP", "ZT500_OptionTool", "ZT500_OptionTool"},
    {ID_ZT200_OTP, "OnMenuBtnOPTIONSETTINGS_ZT200OTP", "ZT200_OptionTool", "ZT200_OptionTool"},
    {ID_ZT300_OTP, "OnMenuBtnOPTIONSETTINGS_ZT300OTP", "ZT300_OptionTool", "ZT300_OptionTool"},
    {ID_ZT400_OTP, "OnMenuBtnOPTIONSETTINGS_ZT400OTP", "ZT400_OptionTool", "ZT400_OptionTool"},
};

constexpr char kProductName[] = "Fusewright";

// Accepts regular files only, following symbolic links, so a directory with the tool's name is
// refused. Execute permission is not tested here.
bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path) {
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

}  // namespace

// ---- Option tools and the serial-number generator ----

void CFusewrightDlg::OnMenuBtnOptionTool(int id) {
    const OptionTool* tool = nullptr;
    for (const OptionTool& entry : kOptionTools) {
        if (entry.id == id) {
            tool = &entry;
        }
    }
    // An id without a row is dropped before the first log line, which needs the row's handler
    // name.
    if (tool == nullptr) {
        return;
    }
    Log(2, "=> CFusewrightDlg::%s()", tool->handler);
    // The base folder must end in a slash, since the tool's folder is appended to it without a
    // separator.
    const std::string folder = m_strProgramFolder.empty() ? GetModuleFolder() : m_strProgramFolder;
    const std::string path = folder + tool->folder + "/" + tool->program;
    if (IsFile(path)) {
        // A tool that does not start is not reported. It runs in this program's current folder
        // (an empty working folder) rather than the installation's, which would take a copy it
        // names without a folder; it finds its own files beside its program.
        platform::GetLauncher().StartProgram({path}, std::string());
    } else {
        platform::ShowMessageBox("The option tool \"" + path + "\" doesn't exist, please check.", kCaption,
                                 platform::MB_OK);
    }
    Log(2, "<= CFusewrightDlg::%s()", tool->handler);
}

// Opens the template file with the desktop's opener instead of starting a program, so an existence
// check is all it needs.
void CFusewrightDlg::OnMenuBtnSerialNumberGenerator() {
    const std::string path(m_pAgent->GetSerialNumberTemplateFilePath());
    if (Exists(path)) {
        OpenExistingFile(path);
    } else {
        platform::ShowMessageBox(ProcessErrorMessage(0xA0000122), kCaption, platform::MB_OK);
    }
}

// ---- Help documents ----

void CFusewrightDlg::OnMenuBtnOpenDocument(int id) {
    const HelpDocument* document = FindHelpDocument(id);
    if (document == nullptr) {
        return;
    }
    // The table entry holds a pointer to an agent member function, so the path is asked for at
    // each click. The outer parentheses are required because a call binds tighter than ->*.
    const std::string path((m_pAgent->*document->path)());
    // A document that is not there is passed over without a message, unlike the serial-number
    // template.
    if (Exists(path)) {
        OpenExistingFile(path);
    }
}

void CFusewrightDlg::OnMenuBtnOpenDocumentList() {
    Log(2, "=> CFusewrightDlg::OnMenuBtnOpenDocumentList()");
    CFusewrightDocumentListDlg dialog(m_pAgent);
    RunModal(dialog);
    Log(2, "<= CFusewrightDlg::OnMenuBtnOpenDocumentList()");
}

// ---- Online update ----

int CFusewrightDlg::RunOnlineUpdater(int i32StartMode) {
    Log(2, "=> CFusewrightDlg::RunOnlineUpdater(), i32StartMode = %d", i32StartMode);
    std::string why;
    const std::optional<platform::SafeProgram> updater = engine::SafeOnlineUpdater(why);
    // An empty result has two meanings, told apart by the reason: no reason means no updater is
    // installed and is only logged, while a reason means it was refused and the user is told.
    if (!updater && why.empty()) {
        Log(2, "<= CFusewrightDlg::RunOnlineUpdater(), no updater is installed");
        return 0;
    }
    if (!updater) {
        Log(2, "**** The online updater is not started: %s ****", why.c_str());
        platform::ShowMessageBox("Online udpate - Process failure!!!", kCaption, platform::MB_OK);
        Log(2, "<= CFusewrightDlg::RunOnlineUpdater(), bRetVal = 0");
        return 0;
    }
    const std::string version = GetFileVersionString();
    const std::string folder = m_strProgramFolder.empty() ? GetModuleFolder() : m_strProgramFolder;
    // The arguments are positional: program path, product name, version, start mode. The version
    // loses its first character, so "X12" would go out as "12". An empty version is passed as an
    // empty argument, which keeps the start mode in its place and avoids substr(1), which throws
    // on an empty string.
    const std::vector<std::string> argv = {updater->path, kProductName,
                                           version.empty() ? version : version.substr(1),
                                           std::to_string(i32StartMode)};
    std::string error;
    // Unlike the option tools, the updater gets the program folder as its working folder, and a
    // failed start is reported.
    if (!platform::GetLauncher().StartProgram(argv, folder, &error)) {
        Log(2, "**** The online updater is not started: %s ****", error.c_str());
        platform::ShowMessageBox("Online udpate - Process failure!!!", kCaption, platform::MB_OK);
        Log(2, "<= CFusewrightDlg::RunOnlineUpdater(), bRetVal = 0");
        return 0;
    }
    Log(2, "<= CFusewrightDlg::RunOnlineUpdater(), bRetVal = 1");
    return 1;
}

void CFusewrightDlg::OnMenuBtnCheckForUpdate() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnCheckForUpdate()");
    // A missing updater also returns 0 and shows no message of its own, so this box is what tells
    // the user in that case.
    if (RunOnlineUpdater(0) == 0) {
        platform::ShowMessageBox("Opening on-line updater tool is failed, please contact with Quorvane!",
                                 kCaption, platform::MB_OK);
    }
    Log(1, "<= CFusewrightDlg::OnMenuBtnCheckForUpdate()");
}

// ---- Debug mode ----

void CFusewrightDlg::OnBtnDebugMode() {
    Log(1, "=> CFusewrightDlg::OnBtnDebugMode()");
    // The dialog works on the window's own agent and writer process, not on separate ones, and is
    // also handed m_RunModal.
    FusewrightDebugModeDlg dialog(m_pAgent, m_pWriterProcess, m_pCommon, m_RunModal);
    RunModal(dialog);
    Log(1, "<= CFusewrightDlg::OnBtnDebugMode()");
}
