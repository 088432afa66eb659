/*
 * Builds the main window, runs its life cycle and turns menu, tool bar and hot-key input into
 * handler calls. The constructor makes the agent, the writer process, the pages and the bars. The
 * first show then loads the INI file, the version list and the supported bodies, and a failure
 * there queues a close. Actions are kept by command id, which both the click dispatch and the
 * state setters use. Settings live in the agent, which the state methods read to decide what is
 * enabled. Closing or destroying a window that was shown saves the INI file and removes temporary
 * files, once.
 */
#include "fusewright/window/FusewrightDlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ProcessErrorText.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/dialogs/AboutDlg.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/support/ProcessErrorMessage.h"
#include "fusewright/support/ProgramIni.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/SupportLists.h"
#include "fusewright/window/HelpDocuments.h"
#include "platform/DynLib.h"
#include "platform/UiService.h"
#include "platform/qt/DeviceEventSource.h"

using namespace fusewright;

namespace {

// Holds the window made last; null before the first one is made and after the one it points to is
// gone.
CFusewrightDlg* g_mainWindow = nullptr;

constexpr char kCaption[] = "Fusewright";

// One menu item: its menu (submenus after '/'), id (0 a separator), text, whether it carries a
// check mark, and its state as the window is built.
struct MenuItem {
    const char* menu;
    int id;
    const char* text;
    bool checkable;
    bool enabled;
    bool checked;
};

// Rows appear in this order, and a menu takes its place in the bar from the first row that names
// it or one of its submenus. The check mark on OFF-Line has to agree with OnInitParameter, which
// turns online mode off in the agent.
const MenuItem kMenu[] = {
    {"&File", ID_SELECT_BODY_MENU, "Select &Body", false, false, false},
    {"&File", ID_LOAD_FILE_MENU, "Load &File", false, false, false},
    {"&File", ID_LOAD_MTP_FILE, "Load &MTP File", false, false, false},
    {"&File", ID_SAVE_CONFIGURATION, "&Save Configuration", false, false, false},
    {"&File", ID_LOAD_CONFIGURATION, "&Load Configuration", false, true, false},
    {"&File", ID_EXIT, "&Exit", false, true, false},
    {"&Mode", ID_ON_LINE, "&ON-Line", true, true, false},
    {"&Mode", ID_OFF_LINE, "O&FF-Line", true, true, true},
    {"&Operation Mode", ID_MODE_A, "A. Program -> Verify", true, true, false},
    {"&Operation Mode", ID_MODE_B, "B. Blank -> Program -> Verify", true, true, false},
    {"&Operation Mode", ID_MODE_C, "C. Blank -> Program -> Verify -> Secure", true, true, false},
    {"&Operation Mode", ID_MODE_D, "D. Erase -> Blank -> Program ->Verify", true, true, false},
    {"&Operation Mode", ID_MODE_E, "E. Erase -> Blank -> Program ->Verify -> Secure", true, true, false},
    {"&Operation Mode", ID_MODE_F, "F. OSC Trim -> Blank -> Program -> Verify", true, true, false},
    {"&Operation Mode", ID_MODE_G, "G. OSC Trim -> Blank -> Program ->Verify -> Secure", true, true, false},
    {"&Operation Mode", ID_MODE_H, "H. OSC Trim -> Erase -> Blank -> Program ->Verify", true, true, false},
    {"&Operation Mode", ID_MODE_I, "I. OSC Trim -> Erase -> Blank -> Program ->Verify -> Secure", true, true,
     false},
    {"&Operation Mode", ID_MODE_J, "J. OSC Trim", true, true, false},
    {"&Settings", ID_AD_TRIM, "AD &Trim", true, false, false},
    {"&Settings/Serial &Number Setting", ID_SERIAL_NUMBER_GENERATOR, "Serial Number &Generator", false, false,
     false},
    {"&Settings/Serial &Number Setting", ID_SERIAL_NUMBER_READER, "Serial Number &Reader", true, false,
     false},
    {"&Settings", ID_PROGRAM_LIMIT, "&Program Limit", true, false, false},
    {"&Settings", ID_OSC_TRIM, "&OSC Trim", true, false, false},
    {"&Settings", ID_OTP_LED, "OTP &LED", true, false, false},
    {"&Settings", ID_LOW_VDD_VERIFY, "Low VDD &Verify", true, false, false},
    {"&Settings", ID_EXT_BRIDGE, "Ext&Bridge", false, false, false},
    {"&Settings", ID_SET_CHARGE_TIME, "Set &Charge Time for Target Board", false, false, false},
    {"&Settings", ID_SET_WRITER_ID, "Set &Writer ID", false, false, false},
    {"Option Settings", ID_ZT600_OTP, "ZT600 OTP", false, false, false},
    {"Option Settings", ID_ZT100_OTP, "ZT100 OTP", false, false, false},
    {"Option Settings", ID_ZT500_OTP, "ZT500 OTP", false, false, false},
    {"Option Settings", ID_ZT200_OTP, "ZT200A/B/C OTP", false, false, false},
    {"Option Settings", ID_ZT300_OTP, "ZT300 OTP", false, false, false},
    {"Option Settings", ID_ZT400_OTP, "ZT400 OTP", false, false, false},
    {"&Help/User Guide", ID_USER_GUIDE_EN, "English", false, true, false},
    {"&Help/User Guide", ID_USER_GUIDE_TC, "Traditional Chinese", false, true, false},
    {"&Help/User Guide", ID_USER_GUIDE_SC, "Simplified Chinese", false, true, false},
    {"&Help/Trouble Shooting Guide", ID_TROUBLESHOOTING_EN, "English", false, true, false},
    {"&Help/Trouble Shooting Guide", ID_TROUBLESHOOTING_TC, "Traditional Chinese", false, true, false},
    {"&Help/Trouble Shooting Guide", ID_TROUBLESHOOTING_SC, "Simplified Chinese", false, true, false},
    {"&Help/Notice for Auto Loader", ID_AUTO_LOADER_EN, "English", false, true, false},
    {"&Help/Notice for Auto Loader", ID_AUTO_LOADER_TC, "Traditional Chinese", false, true, false},
    {"&Help/Notice for Auto Loader", ID_AUTO_LOADER_SC, "Simplified Chinese", false, true, false},
    {"&Help", ID_WRITER_CHECK_LIST, "Writer Check List", false, true, false},
    {"&Help", ID_ISP_MODE, "ISP Mode", false, true, false},
    {"&Help", 0, "", false, true, false},
    {"&Help", ID_CHECK_FOR_UPDATE, "Check for &Update(s)", false, true, false},
    {"&Help", ID_ABOUT_MENU, "About &Fusewright ...", false, true, false},
};

struct ToolButton {
    int id;
    const char* text;
};
// A command that is also in the menu has a second id here, for instance ID_LOAD_FILE beside
// ID_LOAD_FILE_MENU. They are two separate actions, so code that changes the state of one has to
// change the other as well.
const ToolButton kToolBar[] = {
    {ID_SELECT_BODY, "Select Body"}, {ID_LOAD_FILE, "Load File"}, {ID_STANDALONE_SETTING, "Standalone Setting"},
    {ID_READ_SETTING, "Read Setting"}, {ID_UPLOAD, "Upload"},     {ID_EXPORT, "Export"},
    {ID_DOCUMENT, "Document"},        {ID_ABOUT, "About"},        {ID_DEBUG_MODE, "DebugMode"},
};

// An empty path counts as missing, so a setting left blank is answered without asking the file
// system.
bool Exists(const std::string& path) {
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

// The menu bar stands above the client area the dialog units address.
int BarsHeight(const QMenuBar* menu) {
    // With no menu bar, as after a failed library check in OnCreate, nothing is shifted down.
    return menu ? menu->sizeHint().height() : 0;
}

}  // namespace

namespace fusewright {

// With caption "Fusewright" and version "V1.0.43" the title is "Fusewright - V1.0.43"; a beta
// version "Beta 2" makes it "Fusewright Beta 2 - V1.0.43".
std::string WindowTitle(const std::string& caption, const std::string& betaVersion, const std::string& version) {
    return betaVersion.empty() ? caption + " - " + version : caption + " " + betaVersion + " - " + version;
}

}  // namespace fusewright

// Only builds the window. OnInitParameter, and with it the loading of the INI file, waits for the
// first showEvent, so a window that is never shown still has a working agent and writer process
// but none of the program's settings.
CFusewrightDlg::CFusewrightDlg(QWidget* parent) : CResizeDlg(parent) {
    setObjectName(QStringLiteral("id136"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QFont font = this->font();
    // Dialog units are measured in the dialog's font, so the font has to be set before the first
    // DialogUnitsToPixels call below.
    font.setPointSize(10);
    setFont(font);
    // Modal dialogs are run through this stored function, and exec() is only its default.
    m_RunModal = [](QDialog& dialog) { return dialog.exec(); };
    // Set before OnCreate, so that MainWindow() already answers while the pages and setting
    // dialogs are being constructed.
    g_mainWindow = this;

    resize(DialogUnitsToPixels(this, 0, 0, 590, 305).size());
    m_pInfoFrame = new QFrame(this);
    m_pInfoFrame->setObjectName(QStringLiteral("id1089"));
    m_pInfoFrame->setFocusPolicy(Qt::NoFocus);
    m_pStatusFrame = new QFrame(this);
    m_pStatusFrame->setObjectName(QStringLiteral("id1095"));
    m_pStatusFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pStatusFrame->setFocusPolicy(Qt::NoFocus);
    OnCreate();
    // Comes after OnCreate because the height of the menu bar decides how far down the tool bar
    // and the frames start.
    LayoutBars();
}

CFusewrightDlg::~CFusewrightDlg() {
    // Covers a window destroyed without having been closed; m_bDestroyed is already set when
    // done() has run OnDestroy. A window that was never shown skips it, and so does not rewrite
    // the INI file.
    if (m_bInitialised && !m_bDestroyed) {
        m_bDestroyed = true;
        OnDestroy();
    }
    // The filter sits on the application object, which could otherwise still call into this window
    // while its parts are being deleted. Removing it is harmless when no show ever installed it.
    qApp->removeEventFilter(this);
    DestroySettingDialogs();
    // The writer process was given pointers to the other two, so it goes first.
    delete m_pWriterProcess;
    delete m_pCommon;
    delete m_pAgent;
    // A window made later may have taken over the pointer, and its entry must not be cleared by an
    // earlier one leaving.
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

CFusewrightDlg* CFusewrightDlg::MainWindow() {
    return g_mainWindow;
}

// Returns 1 when the window is complete and 0 when it stopped early. The constructor does not look
// at the result, so the other methods have to cope with bars that were never built.
int CFusewrightDlg::OnCreate() {
    m_pAgent = new C_FusewrightAgent;
    m_pCommon = new CFusewrightCommon;
    // Takes the agent and the common object by pointer, so both have to exist before it.
    m_pWriterProcess = new C_WriterProcess(&m_USBWriterAgent, m_pAgent, m_pCommon);
    CreatePages();
    CreateSettingDialogs();
    Log(1, "=> CFusewrightDlg::OnCreate()");

    for (const char* library : {"libQuorvUsbLib.so", "libQuorvUsbLibEx.so"}) {
        platform::DynLib probe;  // only proves that the library is there
        // A missing library ends the set-up before the menu and tool bar exist. Action() then
        // returns null for every id, which is why the state setters and LayoutBars test for null.
        if (!probe.OpenInProgramFolder(library)) {
            platform::ShowMessageBox(std::string("Load ") + library + " failed, please checked!", kCaption,
                                     platform::MB_ICONEXCLAMATION);
            Log(1, "<= CFusewrightDlg::OnCreate()");
            return 0;
        }
    }
    BuildMenu();
    if (!BuildToolBar()) {
        return 0;
    }
    // A new QAction starts enabled, so these commands are switched off until OnInitUIDialog
    // decides about them. Document is in neither this list nor the lines below and stays enabled.
    for (int id : {ID_SELECT_BODY, ID_LOAD_FILE, ID_STANDALONE_SETTING, ID_READ_SETTING, ID_UPLOAD, ID_EXPORT}) {
        SetToolBarButtonState(id, false, false);
    }
    SetToolBarButtonState(ID_ABOUT, true, false);
    // The third argument hides the button; OnRunDebugMode brings it back.
    SetToolBarButtonState(ID_DEBUG_MODE, false, true);
    Log(1, "<= CFusewrightDlg::OnCreate()");
    return 1;
}

// Makes an action findable by id and routes its clicks to the handler. The map holds one action
// per id, so a second action under the same id would replace the first in Action(), and state
// changes would no longer reach the first.
void CFusewrightDlg::ConnectCommand(int id, QAction* action) {
    action->setObjectName(QStringLiteral("ID_%1").arg(id));
    m_Actions[id] = action;
    // The triggered signal comes from a user's click or a trigger() call, not from setChecked(),
    // so code that updates a check mark does not run the command again.
    connect(action, &QAction::triggered, this, [this, id] {
        switch (id) {
        case ID_SELECT_BODY_MENU:
        case ID_SELECT_BODY: OnBtnSelectBody(); break;
        case ID_LOAD_FILE_MENU:
        case ID_LOAD_FILE: OnBtnSelectFile(); break;
        case ID_LOAD_MTP_FILE: OnBtnSelectBlkInfoFile(); break;
        case ID_SAVE_CONFIGURATION: OnBtnSaveSettingConfFile(); break;
        case ID_LOAD_CONFIGURATION: OnBtnLoadSettingConfFile(); break;
        case ID_EXIT: OnClose(); break;
        case ID_ON_LINE: OnMenuBtnOnLineMode(); break;
        case ID_OFF_LINE: OnMenuBtnOffLineMode(); break;
        case ID_AD_TRIM: OnMenuBtnADTrim(); break;
        case ID_SERIAL_NUMBER_GENERATOR: OnMenuBtnSerialNumberGenerator(); break;
        case ID_SERIAL_NUMBER_READER: OnMenuBtnSerialNumberReader(); break;
        case ID_PROGRAM_LIMIT: OnMenuBtnProgramLimit(); break;
        case ID_OSC_TRIM: OnMenuBtnOSCTrim(); break;
        case ID_OTP_LED: OnMenuBtnOTPLED(); break;
        case ID_LOW_VDD_VERIFY: OnMenuBtnLowVDDVerify(); break;
        case ID_EXT_BRIDGE: OnMenuBtnExtBridge(); break;
        case ID_SET_CHARGE_TIME: OnMenuBtnSetChargeTime(); break;
        case ID_SET_WRITER_ID: OnMenuBtnSetWriterID(); break;
        case ID_ZT600_OTP:
        case ID_ZT100_OTP:
        case ID_ZT500_OTP:
        case ID_ZT200_OTP:
        case ID_ZT300_OTP:
        case ID_ZT400_OTP: OnMenuBtnOptionTool(id); break;
        case ID_USER_GUIDE_EN:
        case ID_USER_GUIDE_TC:
        case ID_USER_GUIDE_SC:
        case ID_TROUBLESHOOTING_EN:
        case ID_TROUBLESHOOTING_TC:
        case ID_TROUBLESHOOTING_SC:
        case ID_AUTO_LOADER_EN:
        case ID_AUTO_LOADER_TC:
        case ID_AUTO_LOADER_SC:
        case ID_WRITER_CHECK_LIST: OnMenuBtnOpenDocument(id); break;
        case ID_ISP_MODE: OnMenuBtnISPMode(); break;
        case ID_CHECK_FOR_UPDATE: OnMenuBtnCheckForUpdate(); break;
        case ID_ABOUT_MENU:
        case ID_ABOUT: OnMenuBtnAbout(); break;
        case ID_STANDALONE_SETTING: OnBtnProgram(); break;
        case ID_READ_SETTING: OnBtnReadWriterSetting(); break;
        case ID_UPLOAD: OnBtnUpload(); break;
        case ID_EXPORT: OnBtnExport(); break;
        case ID_DOCUMENT: OnMenuBtnOpenDocumentList(); break;
        case ID_DEBUG_MODE: OnBtnDebugMode(); break;
        default:
            // The operation modes share one handler, which gets the id to tell them apart. An id
            // that is in neither the cases nor this list does nothing.
            for (int mode : kOperationModeIds) {
                if (mode == id) {
                    OnMenuBtnOperationMode(id);
                }
            }
        }
    });
}

// Creates menus on demand while walking kMenu, so a new menu or submenu needs only a row in the
// table. Paths may have one level of submenu, since they are split at the first slash only.
void CFusewrightDlg::BuildMenu() {
    m_pMenuBar = new QMenuBar(this);
    // Keeps the bar inside the window on every platform, where LayoutBars places it and counts its
    // height.
    m_pMenuBar->setNativeMenuBar(false);
    std::map<std::string, QMenu*> menus;
    for (const MenuItem& item : kMenu) {
        const std::string path = item.menu;
        // A reference into the map, so assigning it below also records the menu. It stays valid
        // when the parent lookup inserts another entry, because std::map does not move its
        // elements.
        QMenu*& menu = menus[path];
        if (menu == nullptr) {
            // For example, "&Settings/Serial &Number Setting" has its slash at index 9, which
            // gives the parent "&Settings" and the submenu title "Serial &Number Setting".
            const size_t slash = path.find('/');
            if (slash == std::string::npos) {
                menu = m_pMenuBar->addMenu(QString::fromLatin1(item.menu));
            } else {
                QMenu*& parent = menus[path.substr(0, slash)];
                // Happens when a submenu row comes before any direct row of its menu, as with
                // "&Help/User Guide", the first row of the Help menu.
                if (parent == nullptr) {
                    parent = m_pMenuBar->addMenu(QString::fromStdString(path.substr(0, slash)));
                }
                menu = parent->addMenu(QString::fromStdString(path.substr(slash + 1)));
            }
        }
        // Id 0 is a separator: it gets no action and no entry in m_Actions.
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        ConnectCommand(item.id, action);
    }
}

bool CFusewrightDlg::BuildToolBar() {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("id59392"));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pToolBar->setIconSize(QSize(24, 24));
    m_pToolBar->setMovable(false);
    for (const ToolButton& button : kToolBar) {
        QAction* action = m_pToolBar->addAction(QString::fromLatin1(button.text));
        ConnectCommand(button.id, action);
    }
    return true;
}

// Places the bars at every resize, but the two frames only until the first show. From then on the
// frames are left to the resize rules registered in OnInitialAllResizeCtrl, and setting them here
// again would undo those.
void CFusewrightDlg::LayoutBars() {
    const int top = BarsHeight(m_pMenuBar);
    if (m_pMenuBar != nullptr) {
        m_pMenuBar->setGeometry(0, 0, width(), m_pMenuBar->sizeHint().height());
    }
    if (m_pToolBar != nullptr) {
        // The tool bar is 25 dialog units high, and the information frame below starts at unit 25,
        // both shifted by the menu height, so the two meet without overlapping.
        m_pToolBar->setGeometry(0, top, width(), DialogUnitsToPixels(this, 0, 25, 0, 0).y());
    }
    if (!m_bInitialised) {
        m_pInfoFrame->setGeometry(DialogUnitsToPixels(this, 6, 25, 575, 109).translated(0, top));
        // Unit 134 is where the information frame ends: it starts at 25 and is 109 high.
        m_pStatusFrame->setGeometry(DialogUnitsToPixels(this, 7, 134, 575, 155).translated(0, top));
        // The window cannot be made so low that the status frame is cut off; 8 pixels stay free
        // beneath it.
        setMinimumHeight(m_pStatusFrame->geometry().bottom() + 8);
    }
}

void CFusewrightDlg::resizeEvent(QResizeEvent* event) {
    CResizeDlg::resizeEvent(event);
    LayoutBars();
    // Comes last, when the base class and LayoutBars have finished placing the frames and bars.
    FitPages();
}

// Returns null for an id without an action, so callers have to check before using the result.
QAction* CFusewrightDlg::Action(int id) const {
    const auto it = m_Actions.find(id);
    return it == m_Actions.end() ? nullptr : it->second;
}

// Runs the start-up once, at the first show; later shows, as after hiding the window, go straight
// to the base class.
void CFusewrightDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        // Set before OnInitDialog, because a message box in there runs an event loop, and a show
        // or resize handled meanwhile must not start the initialisation again or reset the frames.
        m_bInitialised = true;
        qApp->installEventFilter(this);
        OnInitDialog();
    }
    CResizeDlg::showEvent(event);
}

// Finishes the layout, title, device events and hot keys even when loading the parameters failed,
// and reports the failure only afterwards. Each failing check shows its message, queues the close
// and returns 0 without looking for writers.
int CFusewrightDlg::OnInitDialog() {
    Log(1, "=> CFusewrightDlg::OnInitDialog()");
    const uint32_t result = OnInitParameter();

    TextList devices;
    // The folder name is appended to directly, so m_strProgramFolder has to end with its
    // separator.
    m_pCommon->GetFileListByExtension(C_CLString(m_strProgramFolder + "DeviceInfo"), "dev", devices, true);
    // When no description file is found, the agent keeps the list it has.
    if (devices.GetCount() > 0) {
        m_pAgent->SetDeviceInfoList(devices);
    }
    OnInitialAllResizeCtrl();

    // Needs OnInitParameter to have run, since the beta version comes from the version list loaded
    // there.
    m_strTitle = WindowTitle(kCaption, m_strBetaVersion, GetFileVersionString());
    setWindowTitle(QString::fromStdString(m_strTitle));

    PlacePages();
    m_pDeviceEvents = new platform::qt::DeviceEventSource(
        platform::qt::DefaultDeviceEventOptions(), [this](uint32_t event) { OnDeviceChangedMsg(event); }, this);
    OnRegisterHotKey();

    // The entries start enabled in kMenu; those whose document is not installed are disabled here,
    // after the INI settings have reached the agent.
    for (const HelpDocument& document : kHelpDocuments) {
        EnableMenuItemAndRedraw(document.id, Exists((m_pAgent->*document.path)()));
    }
    Log(1, "<= CFusewrightDlg::OnInitDialog()");

    if (result != 0) {
        platform::ShowMessageBox(ProcessErrorMessage(result), kCaption, platform::MB_OK);
        OnClose();
        return 0;
    }
    if (!Exists(m_strProgramFolder + std::string(m_pAgent->GetBootLoaderFilePath()))) {
        platform::ShowMessageBox("The boot loader file doesn't exist, please check.", kCaption, platform::MB_OK);
        OnClose();
        return 0;
    }
    if (!Exists(m_strProgramFolder + std::string(m_pAgent->GetBootHeaderFilePath()))) {
        platform::ShowMessageBox("The boot header file doesn't exist, please check.", kCaption, platform::MB_OK);
        OnClose();
        return 0;
    }
    EnumDevice();
    Log(1, "<= CFusewrightDlg::OnInitDialog()");
    return 1;
}

// The numbers 1089 and 1095 are those in the object names given to the information and status
// frames in the constructor.
void CFusewrightDlg::OnInitialAllResizeCtrl() {
    AddControl(1089, 0x201, true, 0, 0, 10000, 10000);
    AddControl(1095, 0x608, true, 0, 0, 10000, 10000);
}

// Resets the window's state and then loads the INI file, the version list and the list of
// supported bodies, with the firmware version checked before the last. Each step runs only if
// those before it returned 0, so the result is the first error, or 0.
uint32_t CFusewrightDlg::OnInitParameter() {
    Log(1, "=> CFusewrightDlg::OnInitParameter()");
    m_pAgent->SetOnlineModeEnable(0);
    m_i32DebugModeClickCount = 0;
    m_pSelectedBody = nullptr;
    m_strTitle.clear();
    m_strCalibrationWarnedSerial.clear();
    m_strProgramFolder.clear();
    m_i32WriterCount = -1;
    m_dwWriterModelValue = 0;
    m_bExportEnabled = 1;
    m_bWriterIDPresent = 1;
    m_bLoadFileEnabled = 0;
    m_bFirmwareUpgradeRunning = 0;
    m_pAgent->SetBodyUnauthorizedStatus(0);
    m_PartInfoHeader = tagPartInfoHeader();

    // Has to come first, because the later steps take their file paths from the agent this call
    // fills.
    uint32_t result = OnLoadFusewrightINIFile();
    if (result == 0) {
        TextList special;
        m_pAgent->GetSpecialVersionListFilePath(special);
        std::vector<std::string> files;
        for (int i = 0; i < special.GetCount(); ++i) {
            files.emplace_back(special.GetAt(i));
        }
        result = OnLoadVersionList(std::string(m_pAgent->GetVersionListFilePath()), files);
    }
    if (result == 0) {
        result = ConfirmFirmwareVersion();
    }
    if (result == 0) {
        TextList special;
        m_pAgent->GetSpecialSupportBodyFileFilePath(special);
        std::vector<std::string> files;
        for (int i = 0; i < special.GetCount(); ++i) {
            files.emplace_back(special.GetAt(i));
        }
        result = OnLoadSupportBodyList(std::string(m_pAgent->GetSupportBodyListFilePath()), files);
    }
    Log(1, "<= CFusewrightDlg::OnInitParameter(), i32RetVal = 0x%08X", result);
    return result;
}

// Sets m_strProgramFolder, which later path building relies on. The settings are applied to the
// agent even when the load reports an error, so the agent then works with whatever the settings
// object holds, and the caller decides what to do with the result.
uint32_t CFusewrightDlg::OnLoadFusewrightINIFile() {
    m_strProgramFolder = GetModuleFolder();
    ProgramIniSettings settings;
    const uint32_t result = LoadFusewrightIniFile(m_strProgramFolder, settings);
    m_PartInfoHeader = settings.partInfo;
    ApplyProgramIniSettings(settings, *m_pAgent);
    m_pAgent->SetPartInfoHeader(&m_PartInfoHeader);
    return result;
}

uint32_t CFusewrightDlg::OnSaveFusewrightINIFile() {
    // The program folder is empty until OnInitParameter has loaded the INI file, so the module
    // folder stands in for it.
    return SaveFusewrightIniFile(m_strProgramFolder.empty() ? GetModuleFolder() : m_strProgramFolder,
                                 std::string(m_pAgent->GetBodyName()));
}

uint32_t CFusewrightDlg::OnLoadVersionList(const std::string& filePath, const std::vector<std::string>& specialFiles) {
    VersionLists lists;
    const uint32_t result = LoadVersionList(filePath, specialFiles, lists);
    m_strBetaVersion = lists.betaVersion;
    // Tested apart from the result: a record that was read is passed on even if the call reports
    // an error, and without one the agent keeps what it has.
    if (lists.record) {
        m_pAgent->SetVersionListInfo(*lists.record);
    }
    return result;
}

uint32_t CFusewrightDlg::OnLoadSupportBodyList(const std::string& filePath,
                                               const std::vector<std::string>& specialFiles) {
    std::optional<std::vector<std::string>> bodies;
    const uint32_t result = LoadSupportBodyList(filePath, specialFiles, bodies);
    // No value and an empty list are different here: without a value the agent's list is left
    // alone, while an empty list is still handed over.
    if (bodies) {
        TextList list;
        for (const std::string& body : *bodies) {
            list.Add(C_CLString(body));
        }
        m_pAgent->SetSupportBodyList(list);
    }
    return result;
}

// QDialog ends up here when a visible window is closed, so this is the normal way to OnDestroy.
// The flag keeps the destructor from running it a second time.
void CFusewrightDlg::done(int result) {
    if (m_bInitialised && !m_bDestroyed) {
        m_bDestroyed = true;
        OnDestroy();
    }
    CResizeDlg::done(result);
}

void CFusewrightDlg::OnDestroy() {
    Log(1, "=> CFusewrightDlg::OnDestroy()");
    OnSaveFusewrightINIFile();
    OnUnregisterHotKey();
    // Stops device events from calling into this window before the rest of the clean-up.
    delete m_pDeviceEvents;
    m_pDeviceEvents = nullptr;
    if (m_pAgent != nullptr) {
        // The error_code form of remove() does not throw, which matters because this can run
        // inside the destructor.
        std::error_code ignored;
        if (const std::string temp(m_pAgent->GetTempFilePath()); Exists(temp)) {
            std::filesystem::remove(temp, ignored);
        }
        // The program file is deleted only when it came out of a configuration file, since it is
        // then an extracted copy. Otherwise the path is the file the user picked, which must stay.
        if (const std::string file(m_pAgent->GetFilePath()); m_pAgent->GetLoadFromConfigFileStatus() && Exists(file)) {
            std::filesystem::remove(file, ignored);
        }
    }
    Log(1, "<= CFusewrightDlg::OnDestroy()");
}

// ---- Command states ----

int CFusewrightDlg::SetToolBarButtonState(int id, bool enable, bool hide) {
    // Also clears any check mark. An id without an action is passed over, and the return value is
    // 1 in either case.
    if (QAction* action = Action(id)) {
        action->setChecked(false);
        action->setEnabled(enable);
        action->setVisible(!hide);
    }
    return 1;
}

void CFusewrightDlg::EnableMenuItemAndRedraw(int id, bool enable) {
    if (QAction* action = Action(id)) {
        action->setEnabled(enable);
    }
}

void CFusewrightDlg::CheckMenuItemAndRedraw(int id, bool check) {
    if (QAction* action = Action(id)) {
        action->setChecked(check);
    }
}

void CFusewrightDlg::RefreshToolBar(int id, const std::string& text) {
    if (QAction* action = Action(id)) {
        action->setText(QString::fromStdString(text));
    }
}

bool CFusewrightDlg::ExportAllowed() const {
    // With bit 0 of the special option flag set, the agent's export and authorization states are
    // not consulted, and only the window's own flag counts.
    if (m_pAgent->GetSpecialOptionFlag() & 1) {
        return m_bExportEnabled != 0;
    }
    return m_pAgent->GetEnableExportFeatureStatus() && !m_pAgent->GetBodyUnauthorizedStatus() &&
           !m_pAgent->GetUsingFirmwareUnauthorizedStatus() && m_bExportEnabled;
}

// Recomputes the command states from the agent, the window's flags and the selected body. It sets
// states and never toggles them, so it can be called again after any change. Outside normal mode
// the writer commands Standalone Setting, Read Setting and Upload are all disabled.
int CFusewrightDlg::OnInitUIDialog(int bIsNormalMode) {
    Log(1, "=> CFusewrightDlg::OnInitUIDialog(), bIsNormalMode = %d", bIsNormalMode);
    C_FusewrightAgent& agent = *m_pAgent;
    if (agent.GetDisableAllControlsStatus()) {
        for (int id : {ID_SELECT_BODY, ID_LOAD_FILE, ID_STANDALONE_SETTING, ID_UPLOAD, ID_EXPORT}) {
            SetToolBarButtonState(id, false, false);
        }
        // The one command of the tool bar list that can stay enabled while all controls are
        // locked.
        SetToolBarButtonState(ID_READ_SETTING, !agent.GetDisableReadSettingFunctionStatus() && bIsNormalMode, false);
        for (int id : {ID_SELECT_BODY_MENU, ID_LOAD_FILE_MENU, ID_LOAD_MTP_FILE, ID_SAVE_CONFIGURATION, ID_ON_LINE,
                       ID_OFF_LINE, ID_AD_TRIM, ID_SERIAL_NUMBER_GENERATOR, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT,
                       ID_OSC_TRIM, ID_OTP_LED, ID_LOW_VDD_VERIFY, ID_SET_CHARGE_TIME, ID_EXT_BRIDGE, ID_SET_WRITER_ID}) {
            EnableMenuItemAndRedraw(id, false);
        }
        for (int id : kOperationModeIds) {
            EnableMenuItemAndRedraw(id, false);
        }
    } else {
        const bool selectBody = !agent.GetDisableSelectBodyFunctionStatus();
        SetToolBarButtonState(ID_SELECT_BODY, selectBody, false);
        EnableMenuItemAndRedraw(ID_SELECT_BODY_MENU, selectBody);
        // Both have to agree: the agent must not forbid loading, and the window must have allowed
        // it. OnInitParameter starts with the window's flag off.
        const bool loadFile = !agent.GetDisableLoadFileFunctionStatus() && m_bLoadFileEnabled;
        SetToolBarButtonState(ID_LOAD_FILE, loadFile, false);
        EnableMenuItemAndRedraw(ID_LOAD_FILE_MENU, loadFile);
        SetToolBarButtonState(ID_STANDALONE_SETTING, !agent.GetDisableDownloadFunctionStatus() && bIsNormalMode, false);
        SetToolBarButtonState(ID_READ_SETTING, !agent.GetDisableReadSettingFunctionStatus() && bIsNormalMode, false);
        EnableMenuItemAndRedraw(ID_OTP_LED, agent.GetOTPLEDSupportStatus() && bIsNormalMode);
        // Off by default; only the body check below can turn it on.
        SetToolBarButtonState(ID_UPLOAD, false, false);
        SetToolBarButtonState(ID_EXPORT, ExportAllowed(), false);
        // OnInitParameter sets both flags to 1, so the item stays disabled until
        // m_bWriterIDPresent is cleared.
        EnableMenuItemAndRedraw(ID_SET_WRITER_ID, !m_bWriterIDPresent && m_bExportEnabled);
        if (bIsNormalMode) {
            // Has to follow the general rules above, because without a body it takes back what
            // they may have enabled.
            if (C_WriterDaughterBoardInfo* body = agent.GetBodyInfo()) {
                // Only bit 0 counts: values 1 and 3 enable the button, 2 does not.
                SetToolBarButtonState(ID_UPLOAD, (body->GetScribeIIEnableUpload() & 1) != 0, false);
            } else {
                SetToolBarButtonState(ID_LOAD_FILE, false, false);
                SetToolBarButtonState(ID_STANDALONE_SETTING, false, false);
                EnableMenuItemAndRedraw(ID_LOAD_FILE_MENU, false);
                SetToolBarButtonState(ID_EXPORT, false, false);
            }
        }
    }
    EnableMenuItemAndRedraw(ID_ISP_MODE, false);
    Log(1, "<= CFusewrightDlg::OnInitUIDialog()");
    return 1;
}

void CFusewrightDlg::OnInitOperationModeEnable(int bEnable) {
    Log(1, "=> CFusewrightDlg::OnInitOperationModeEnable(), bEnable = %d", bEnable);
    for (int id : kOperationModeIds) {
        EnableMenuItemAndRedraw(id, bEnable);
    }
    Log(1, "<= CFusewrightDlg::OnInitOperationModeEnable()");
}

void CFusewrightDlg::OnInitOptionToolEnable(int bEnable) {
    Log(1, "=> CFusewrightDlg::OnInitOptionToolEnable(), bEnable = %d", bEnable);
    for (int id : {ID_ZT600_OTP, ID_ZT100_OTP, ID_ZT500_OTP, ID_ZT200_OTP, ID_ZT300_OTP, ID_ZT400_OTP}) {
        EnableMenuItemAndRedraw(id, bEnable);
    }
    Log(1, "<= CFusewrightDlg::OnInitOptionToolEnable()");
}

// Serial Number Generator and Set Writer ID are not in this list and keep their state, so a caller
// that wants them changed has to do it separately.
void CFusewrightDlg::OnIntiSettingEnable(int bEnable) {
    Log(1, "=> CFusewrightDlg::OnIntiSettingEnable(), bEnable = %d", bEnable);
    for (int id : {ID_AD_TRIM, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OSC_TRIM, ID_OTP_LED, ID_LOW_VDD_VERIFY,
                   ID_SET_CHARGE_TIME, ID_EXT_BRIDGE}) {
        EnableMenuItemAndRedraw(id, bEnable);
    }
    Log(1, "<= CFusewrightDlg::OnIntiSettingEnable()");
}

void CFusewrightDlg::OnIntiSettingChecked(int bCheck) {
    Log(1, "=> CFusewrightDlg::OnIntiSettingChecked(), bCheck = %d", bCheck);
    for (int id : {ID_AD_TRIM, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT, ID_OSC_TRIM, ID_OTP_LED, ID_LOW_VDD_VERIFY,
                   ID_EXT_BRIDGE}) {
        CheckMenuItemAndRedraw(id, bCheck);
    }
    // This item has no check mark in kMenu, so the value decides whether it is enabled instead.
    EnableMenuItemAndRedraw(ID_SET_CHARGE_TIME, bCheck);
    Log(1, "<= CFusewrightDlg::OnIntiSettingChecked()");
}

// Sets seven step flags of the agent to the same value. It does not refresh the menu or the
// information page, which is left to the caller.
int CFusewrightDlg::OnInitActions(int bStatus) {
    Log(1, "=> CFusewrightDlg::OnInitActions(), bStatus = %d", bStatus);
    m_pAgent->SetBlankCheckAction(bStatus);
    m_pAgent->SetVerifyAction(bStatus);
    m_pAgent->SetEraseAction(bStatus);
    m_pAgent->SetSecureAction(bStatus);
    m_pAgent->SetProgramAction(bStatus);
    m_pAgent->SetExtBridgeAction(bStatus);
    m_pAgent->SetUploadAction(bStatus);
    Log(1, "<= CFusewrightDlg::OnInitActions()");
    return 1;
}

// ---- Hot keys, debug mode, close ----

int CFusewrightDlg::OnRegisterHotKey() {
    // Registering twice would leave two shortcuts on the same keys, and Qt then reports them as
    // ambiguous instead of activating either.
    OnUnregisterHotKey();
    for (char key : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}) {
        // The cast works because Qt's codes for the digit keys equal their ASCII codes: '1' and
        // Qt::Key_1 are both 0x31.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(key)), this);
        // Lets the keys work also when another of the program's windows is active.
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key] { OnHotKey(key); });
        m_HotKeys.push_back(shortcut);
    }
    return 1;
}

int CFusewrightDlg::OnUnregisterHotKey() {
    for (QShortcut* shortcut : m_HotKeys) {
        delete shortcut;
    }
    m_HotKeys.clear();
    return 1;
}

// Keys 1 to 6 switch a programming step on or off, and 7 to 0 run a command. Without a selected
// body none of them does anything.
void CFusewrightDlg::OnHotKey(char key) {
    C_FusewrightAgent& agent = *m_pAgent;
    C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
    // A configuration that locks the controls locks the keys too.
    if (body == nullptr || agent.GetDisableAllControlsStatus()) {
        return;
    }
    using Getter = int32_t (C_FusewrightAgent::*)() const;
    using Setter = int32_t (C_FusewrightAgent::*)(const int32_t&);
    // Ties a key to the agent's members for one step: allowed says whether the step may be
    // changed, action reads its current value and set writes the new one.
    struct Toggle {
        char key;
        Getter allowed;
        Getter action;
        Setter set;
    };
    static const Toggle kToggles[] = {
        {'1', &C_FusewrightAgent::GetEraseEnable, &C_FusewrightAgent::GetEraseAction, &C_FusewrightAgent::SetEraseAction},
        {'2', &C_FusewrightAgent::GetBlankCheckEnable, &C_FusewrightAgent::GetBlankCheckAction,
         &C_FusewrightAgent::SetBlankCheckAction},
        {'3', &C_FusewrightAgent::GetProgramEnable, &C_FusewrightAgent::GetProgramAction,
         &C_FusewrightAgent::SetProgramAction},
        {'4', &C_FusewrightAgent::GetVerifyEnable, &C_FusewrightAgent::GetVerifyAction,
         &C_FusewrightAgent::SetVerifyAction},
        {'5', &C_FusewrightAgent::GetSecureEnable, &C_FusewrightAgent::GetSecureAction,
         &C_FusewrightAgent::SetSecureAction},
        {'6', &C_FusewrightAgent::GetExtBridgeEnable, &C_FusewrightAgent::GetExtBridgeAction,
         &C_FusewrightAgent::SetExtBridgeAction},
    };
    // With key '1', GetEraseEnable() non-zero and GetEraseAction() at 1, SetEraseAction() gets 0,
    // and the next press sets it to 1 again. A step that is not allowed keeps its value.
    for (const Toggle& toggle : kToggles) {
        if (toggle.key == key) {
            if ((agent.*toggle.allowed)()) {
                (agent.*toggle.set)((agent.*toggle.action)() ? 0 : 1);
            }
            UpdateInfoPage(1);
            return;
        }
    }
    // These call the handlers directly and not through the QAction, so whether the button is
    // enabled plays no part. Conditions specific to a key are tested here, as for 9 and 0.
    switch (key) {
    case '7': OnBtnProgram(); break;
    case '8': OnBtnReadWriterSetting(); break;
    case '9':
        if (body->GetScribeIIEnableUpload() != 0) {
            OnBtnUpload();
        }
        break;
    case '0':
        if (agent.GetEnableExportFeatureStatus()) {
            OnBtnExport();
        }
        break;
    default: break;
    }
}

// Limits the application-wide filter to this window. Objects that are not widgets are turned away
// first, since the cast below would be invalid for them.
bool CFusewrightDlg::InWindow(QObject* object) const {
    if (!object->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(object);
    // QWidget::isAncestorOf stops at window borders, so dialogs and pop-up menus opened from here
    // do not count, and Return and Escape keep working in them.
    return widget == this || isAncestorOf(widget);
}

// Sees the events of the whole application. Returning true swallows an event before its target
// gets it; everything else goes on to the base class.
bool CFusewrightDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && InWindow(watched) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // Compares for equality, so debug mode is switched on once, at exactly kDebugModeClicks
        // releases, and further clicks only raise the count. The count starts at 0 in
        // OnInitParameter and does not depend on the time between clicks.
        if (++m_i32DebugModeClickCount == kDebugModeClicks) {
            OnRunDebugMode();
        }
        return true;
    }
    // A control's mouse context menu would take the right button's release (the menu opens on the
    // press here): the window keeps the button for its count, as it keeps the release.
    if (event->type() == QEvent::ContextMenu && InWindow(watched) &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        return true;
    }
    // QDialog would otherwise close on Escape and press its default button on Return or Enter.
    if (event->type() == QEvent::KeyPress && InWindow(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            return true;
        }
    }
    return CResizeDlg::eventFilter(watched, event);
}

// Makes visible and enables the button that OnCreate had hidden.
void CFusewrightDlg::OnRunDebugMode() {
    m_pAgent->SetDebugModeEnable(1);
    SetToolBarButtonState(ID_DEBUG_MODE, true, false);
}

void CFusewrightDlg::OnClose() {
    Log(2, "=> CFusewrightDlg::OnClose()");
    // Queued, so the close happens only when control is back in the event loop. OnInitDialog calls
    // this from within showEvent, where the window is not yet fully shown.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    Log(2, "<= CFusewrightDlg::OnClose()");
}

void CFusewrightDlg::OnMenuBtnLowVDDVerify() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnLowVDDVerify()");
    // Toggles the value stored in the agent, not the menu item's mark.
    const int32_t status = m_pAgent->GetLowVDDVerifyStatus() ? 0 : 1;
    m_pAgent->SetLowVDDVerifyStatus(status);
    // Qt has already flipped the mark when the user clicked the item; setting it from the stored
    // status keeps the two in step however the command was started.
    CheckMenuItemAndRedraw(ID_LOW_VDD_VERIFY, status);
    UpdateInfoPage(1);
    Log(1, "<= CFusewrightDlg::OnMenuBtnLowVDDVerify()");
}

void CFusewrightDlg::OnMenuBtnAbout() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnAbout()");
    CAboutDlg about(this);
    RunModal(about);
    Log(1, "<= CFusewrightDlg::OnMenuBtnAbout()");
}

