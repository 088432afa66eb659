// The one window of the main program: a resizable dialog with a menu bar, a toolbar and two
// frames that host the information and status pages. It owns the engine objects of the running
// program, reads the program INI file and the reference lists at start-up, follows device
// changes, keeps the enabled, checked and hidden state of every command and routes each command
// to the operation that carries it out.
//
// Commands are QActions named "ID_<id>", built from one table of the menu and one of the toolbar;
// every state helper finds them through one id-to-action map. Start-up runs when the window is
// first shown; a start-up failure shows its message and closes the window through a queued call.
// Modal dialogs the window opens run through one replaceable runner, so tests can answer them.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/agent/TimeTagInfo.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/CLString.h"
#include "fusewright/controls/ResizeDlg.h"
#include "fusewright/dialogs/SettingMenuFlow.h"

class C_FusewrightAgent;
class C_WriterProcess;
class I_ProgressCallback;
class C_WriterDaughterBoardInfo;
class CFusewrightCommon;
class CFusewrightInfoDlg;
class CFusewrightStatusInfoDlg;
class QAction;
class QFrame;
class QMenuBar;
class QShortcut;
class QToolBar;

namespace platform::qt {
class DeviceEventSource;
}

namespace fusewright {

// Command ids of the menu and the toolbar.
enum CommandId : int {
    ID_SELECT_BODY_MENU = 32806,
    ID_SELECT_BODY = 32793,
    ID_LOAD_FILE_MENU = 32807,
    ID_LOAD_FILE = 32794,
    ID_LOAD_MTP_FILE = 32859,
    ID_SAVE_CONFIGURATION = 32841,
    ID_LOAD_CONFIGURATION = 32808,
    ID_EXIT = 32809,
    ID_ON_LINE = 32819,
    ID_OFF_LINE = 32820,
    ID_MODE_A = 32829,
    ID_MODE_B = 32830,
    ID_MODE_C = 32831,
    ID_MODE_D = 32832,
    ID_MODE_E = 32833,
    ID_MODE_F = 32834,
    ID_MODE_G = 32835,
    ID_MODE_H = 32836,
    ID_MODE_I = 32839,
    ID_MODE_J = 32840,
    ID_AD_TRIM = 32815,
    ID_SERIAL_NUMBER_GENERATOR = 32824,
    ID_SERIAL_NUMBER_READER = 32825,
    ID_PROGRAM_LIMIT = 32816,
    ID_OSC_TRIM = 32826,
    ID_OTP_LED = 32850,
    ID_LOW_VDD_VERIFY = 32868,
    ID_EXT_BRIDGE = 32876,
    ID_SET_CHARGE_TIME = 32891,
    ID_SET_WRITER_ID = 32873,
    ID_ZT600_OTP = 32851,
    ID_ZT100_OTP = 32852,
    ID_ZT500_OTP = 32853,
    ID_ZT200_OTP = 32857,
    ID_ZT300_OTP = 32855,
    ID_ZT400_OTP = 32858,
    ID_USER_GUIDE_EN = 32878,
    ID_USER_GUIDE_TC = 32879,
    ID_USER_GUIDE_SC = 32880,
    ID_TROUBLESHOOTING_EN = 32882,
    ID_TROUBLESHOOTING_TC = 32883,
    ID_TROUBLESHOOTING_SC = 32884,
    ID_AUTO_LOADER_EN = 32886,
    ID_AUTO_LOADER_TC = 32887,
    ID_AUTO_LOADER_SC = 32888,
    ID_WRITER_CHECK_LIST = 32889,
    ID_ISP_MODE = 32890,
    ID_CHECK_FOR_UPDATE = 32781,
    ID_ABOUT_MENU = 32783,
    ID_ABOUT = 57664,
    ID_STANDALONE_SETTING = 32798,
    ID_READ_SETTING = 32821,
    ID_UPLOAD = 32827,
    ID_EXPORT = 32871,
    ID_DOCUMENT = 32892,
    ID_DEBUG_MODE = 32870,
};

// The ten operation-mode items, A to J.
inline constexpr int kOperationModeIds[10] = {ID_MODE_A, ID_MODE_B, ID_MODE_C, ID_MODE_D, ID_MODE_E,
                                              ID_MODE_F, ID_MODE_G, ID_MODE_H, ID_MODE_I, ID_MODE_J};

// Right-button releases that switch the hidden debug mode on.
inline constexpr int kDebugModeClicks = 10;

// The private messages the writer-list refresh sends its window.
inline constexpr uint32_t WM_ISP_MODE_NOTICE = 0x80A0;
inline constexpr uint32_t WM_FIRMWARE_UPGRADE = 0x80A2;

// The window's caption with the version: "%s %s - %s" with a beta text, "%s - %s" without.
std::string WindowTitle(const std::string& caption, const std::string& betaVersion,
                        const std::string& version);

// The title for a writer state of the identification: 1 or 5 connected, 2 ISP mode, 3 PowerKey,
// 4 disconnected; empty for any other state.
std::string WriterTitle(int state, const std::string& title, int count, const std::string& suffix);

}  // namespace fusewright

class CFusewrightDlg : public CResizeDlg {
public:
    // Runs a modal dialog the window opens and gives its result; the default runs exec().
    using ModalRunner = std::function<int(QDialog& dialog)>;

    explicit CFusewrightDlg(QWidget* parent = nullptr);
    ~CFusewrightDlg() override;

    // The process-wide main window (the one most recently constructed that still exists).
    static CFusewrightDlg* MainWindow();

    // ---- Window set-up and clean-up ----
    int OnCreate();
    int OnInitDialog();
    void OnDestroy();
    uint32_t OnInitParameter();
    uint32_t OnLoadFusewrightINIFile();
    uint32_t OnSaveFusewrightINIFile();
    uint32_t OnLoadVersionList(const std::string& filePath, const std::vector<std::string>& specialFiles);
    uint32_t OnLoadSupportBodyList(const std::string& filePath, const std::vector<std::string>& specialFiles);
    void OnInitialAllResizeCtrl();

    // ---- Command states ----
    int SetToolBarButtonState(int id, bool enable, bool hide);
    void EnableMenuItemAndRedraw(int id, bool enable);
    void CheckMenuItemAndRedraw(int id, bool check);
    // The marks of the setting menu from the features the agent holds.
    void CheckSettingMarks();
    void RefreshToolBar(int id, const std::string& text);
    int OnInitUIDialog(int bIsNormalMode);
    void OnInitOperationModeEnable(int bEnable);
    void OnInitOptionToolEnable(int bEnable);
    void OnIntiSettingEnable(int bEnable);
    void OnIntiSettingChecked(int bCheck);
    int OnInitActions(int bStatus);

    // ---- Hot keys, debug mode, close ----
    int OnRegisterHotKey();
    int OnUnregisterHotKey();
    // key is the digit pressed with exactly Ctrl ('0' to '9').
    void OnHotKey(char key);
    void OnRunDebugMode();
    void OnClose();
    void OnMenuBtnLowVDDVerify();
    void OnMenuBtnAbout();

    // ---- Writer list, title and device changes ----
    int EnumDevice();
    int OnDeviceChangedMsg(uint32_t event);

    // ---- Firmware checks and the private messages ----
    uint32_t ConfirmFirmwareVersion();
    int CheckFirmwareIsIllegalOrNot(const C_CLString& strFirmwareFileName, uint32_t* dwFileVersion);
    int RunISPModeMessage();
    int RunUpdateDFUProcess();

    // ---- Operation modes and on-line / standalone mode ----
    int OnInitOperationModeChecked(int bOperationModeChecked);
    // One handler for the ten presets, by item id.
    void OnMenuBtnOperationMode(int id);
    void OnMenuBtnOnLineMode();
    void OnMenuBtnOffLineMode();

    // ---- Body selection ----
    // A body whose description could not be read (missing or not deciphered) is selected as one
    // of defaults, unverified, and is a failed load (kProcessBodyFileLoadFailed): its message is
    // shown here already. A name no body bears (0xA0000001) changes nothing.
    uint32_t ChangeBodySetting(const C_CLString& BodyName, int bIsNormalMode, int bInitParameter);
    // A body found by its name, its description read into an object of its own: the selected body
    // stays as it is until SelectBody takes this one.
    struct BodyDescription {
        C_CLString file;  // its description file
        std::unique_ptr<C_WriterDaughterBoardInfo> body;
    };
    // 0, or 0xA0000001 when no body bears the name. Outside normal mode the first file stands in
    // for a name not found.
    uint32_t ReadBodyDescription(const C_CLString& BodyName, int bIsNormalMode, BodyDescription& Found);
    // Whether a set-up may be applied to a body read so: 0, or kProcessBodyFileLoadFailed for one
    // whose code size is refused or whose description was not read (that message shown here).
    uint32_t RefuseBodyForSetUp(const BodyDescription& Found);
    // Selects a body read so, as ChangeBodySetting does.
    uint32_t SelectBody(BodyDescription Found, int bIsNormalMode, int bInitParameter);
    // After a configuration's last read: what the body allows of it, and the window's on-line
    // rules (a body without on-line mode stays off-line; on-line mode keeps no serial numbers,
    // program limit or OTP LED).
    void ApplyOnlineRulesAfterLoad(const C_WriterDaughterBoardInfo& Body);
    void OnBtnSelectBody();

    // ---- Commands whose runs and dialogs the window hands over to their own parts ----
    void OnBtnSelectFile();
    void OnBtnSelectBlkInfoFile();
    void OnBtnSaveSettingConfFile();
    void OnBtnLoadSettingConfFile();
    void OnMenuBtnADTrim();
    void OnMenuBtnSerialNumberGenerator();
    void OnMenuBtnSerialNumberReader();
    void OnMenuBtnProgramLimit();
    void OnMenuBtnOSCTrim();
    void OnMenuBtnOTPLED();
    void OnMenuBtnExtBridge();
    void OnMenuBtnSetChargeTime();
    void OnMenuBtnSetWriterID();
    void OnMenuBtnOptionTool(int id);
    void OnMenuBtnOpenDocument(int id);
    void OnMenuBtnISPMode();
    void OnMenuBtnCheckForUpdate();
    void OnBtnProgram();
    void OnBtnReadWriterSetting();
    void OnBtnUpload();
    void OnBtnExport();
    void OnMenuBtnOpenDocumentList();
    void OnBtnDebugMode();
    // 1 accepted, 0 refused; a refused file leaves nothing loaded (no working copy, no program
    // path).
    uint32_t OpenBinFile(const C_CLString& FilePath);

    // ---- What the window holds ----
    QAction* Action(int id) const;
    C_FusewrightAgent* Agent() const { return m_pAgent; }
    CFusewrightCommon* Common() const { return m_pCommon; }
    C_WriterProcess* WriterProcess() const { return m_pWriterProcess; }
    C_USBWriterInfo& WriterInfo() { return m_WriterInfo; }
    C_WriterDaughterBoardInfo* SelectedBody() const { return m_pSelectedBody; }
    const std::string& ProgramFolder() const { return m_strProgramFolder; }
    const std::string& TitleBase() const { return m_strTitle; }
    int WriterCount() const { return m_i32WriterCount; }
    int NormalModeConnected() const { return m_bNormalModeConnected; }
    int ExportEnabled() const { return m_bExportEnabled; }
    int WriterIdPresent() const { return m_bWriterIDPresent; }
    int DebugModeClickCount() const { return m_i32DebugModeClickCount; }
    QMenuBar* MenuBar() const { return m_pMenuBar; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    platform::qt::DeviceEventSource* DeviceEvents() const { return m_pDeviceEvents; }

    void SetModalRunner(ModalRunner runner) { m_RunModal = std::move(runner); }
    int RunModal(QDialog& dialog) { return m_RunModal(dialog); }

    // ---- Configuration files ----
    // Loads a configuration file into the window's set-up; 0 or a process code.
    uint32_t OnLoadSettingConfFile(const C_CLString& LoadConfFilePath);

    // ---- Reading a writer's settings back ----
    // Reads the set-up a download left in the one writer into the agent and selects the body
    // it names; 0 or a process code. UploadFilePath only goes into the log.
    uint32_t ReadWriterSetting(const C_CLString& UploadFilePath);

    // ---- Tools: option tools, help documents, online update, debug mode ----
    // Starts the online updater with the program's name, version and the start mode; 1 when it
    // started, 0 when it is not installed or could not be started.
    int RunOnlineUpdater(int i32StartMode);

    // ---- Opening program files, the download run, the ISP-mode run and the firmware upgrade ----
    // The size of the body-information record a development environment embeds in an image.
    static constexpr size_t kBodyInfoRecordSize = 72;
    // The record of a plain image, all zero when none is found or the reader library is missing.
    std::array<uint8_t, kBodyInfoRecordSize> GetBodyInfoInBin(const C_CLString& BinFilePath);
    // 0 when the image carries every check pattern of the body, -1 otherwise (with a message
    // unless the file cannot be read).
    int32_t CheckBinFilePattern(const C_CLString& BinFilePath);
    // 0 when the image carries the tag of the option tool the body needs (1: ZT200, 2: ZT300) or
    // needs none; -1 after telling the user and starting that option tool with the image, in the
    // image's folder.
    int32_t CheckBinFileFormat(const C_CLString& BinFilePath, int NeedCheckBinTag);
    // The same where the user's own file holds the bytes of BinFilePath: the option tool is
    // started with ToolImagePath, the file the user can convert and open again, in ToolFolder, the
    // folder of the file the user chose, where a copy the tool names without a folder goes.
    int32_t CheckBinFileFormat(const C_CLString& BinFilePath, int NeedCheckBinTag,
                               const C_CLString& ToolImagePath, const std::string& ToolFolder);
    // 1 when the body can be downloaded with the connected writer's hardware.
    int CheckHardwareTypeHint();
    // The download engine of the window: the engine's download of the listed parts into the
    // writer of the serial and, in on-line mode, the writer's on-line step, the wait for the same
    // writer to come back, the upload read-back (Upload selected) and the time tags.
    uint32_t RunNORMALModeProcess(const TextList* PartNames, const char* ptszSerialNo, int bIsOnlineMode,
                                  I_ProgressCallback* pProgress);
    // The message of a download or ISP run that failed with the result: the result's text, and
    // where the engine refused the serial bytes, what it refused.
    std::string DownloadFailureText(uint32_t Result) const;
    // The question, the ISP-mode body and the ISP run; 0 also when the user declines.
    uint32_t RunISPModeDownload();
    // Brings a writer in ISP mode back: ISP program, boot header, boot loader, the listed parts.
    // 0 or 0xA0000004.
    uint32_t RunISPModeProcess(const TextList* PartNames, const char* ptszSerialNo,
                               I_ProgressCallback* pProgress);
    int FirmwareUpgradeRunning() const { return m_bFirmwareUpgradeRunning; }
    // The serial-number text a unique ID gives (the agent's five unique-ID values): 16
    // hexadecimal digits, "FF" for each missing ID byte, then the ID bytes.
    static std::string UniqueIDSerialText(const std::array<uint32_t, 5>& id);

    // ---- Writer list checks, private messages and the pages ----
    // Sends the window one of its private messages (WM_ISP_MODE_NOTICE, WM_FIRMWARE_UPGRADE) and
    // gives its handler's result. An installed filter sees each message first; when it answers
    // true the message is taken and no handler runs (tests watch the requests this way).
    using MessageFilter = std::function<bool(uint32_t message)>;
    int SendPrivateMessage(uint32_t message);
    void SetMessageFilter(MessageFilter filter) { m_MessageFilter = std::move(filter); }
    uint32_t WriterModelValue() const { return m_dwWriterModelValue; }
    const std::string& CalibrationWarnedSerial() const { return m_strCalibrationWarnedSerial; }
    CFusewrightInfoDlg* InfoPage() const { return m_pInfoPage; }
    int LoadFileEnabled() const { return m_bLoadFileEnabled; }
    CFusewrightStatusInfoDlg* StatusPage() const { return m_pStatusPage; }

private:
    // With one writer in normal or PowerKey mode: the calibration warning (once for each writer
    // in a row) with the switch to the calibration body, and whether the writer has an ID.
    void CheckCalibrationAndWriterID();
    // The pages are made with the window, placed in their frames when it is first shown and
    // follow the frames' size afterwards.
    void CreatePages();
    void PlacePages();
    void FitPages();
    // The checks of OpenBinFile and the agent's working copy of an accepted file; 0 after the
    // refusal's message. OpenBinFile clears what a refusal leaves.
    uint32_t CheckAndTakeBinFile(const C_CLString& BinFilePath);
    // Lets go of the program: no working copy and no program path (an image a configuration file
    // brought is the agent's own file and is deleted).
    void DropProgramFile();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The information and status pages are widgets of their own; these are the places where the
    // window asks them to show the set-up again and to lay themselves out for the mode.
    void UpdateInfoPage(int bUpdate);
    void RelayoutStatusPage();

    void BuildMenu();
    bool BuildToolBar();
    void LayoutBars();
    void ConnectCommand(int id, QAction* action);
    bool InWindow(QObject* object) const;
    // Applies one preset: the actions and the check marks.
    void ApplyOperationMode(int index);
    int SecureByRule() const;
    // Export and Upload by the rules the on-line and off-line commands share.
    bool ExportAllowed() const;
    bool UploadAllowed() const;
    // The mode flag, the status page's layout and the two check marks.
    void SetOnlineMode(int bEnable);

    // The setting dialogs, made once with the window and opened again on every use.
    struct SettingDialogs;
    SettingDialogs* m_pSettingDialogs = nullptr;
    void CreateSettingDialogs();
    void DestroySettingDialogs();
    void RunSettingMenu(fusewright::SettingEntry entry);

    C_FusewrightAgent* m_pAgent = nullptr;
    CFusewrightCommon* m_pCommon = nullptr;
    C_WriterProcess* m_pWriterProcess = nullptr;
    C_USBWriterInfo m_WriterInfo;
    C_WriterDaughterBoardInfo* m_pSelectedBody = nullptr;
    tagPartInfoHeader m_PartInfoHeader;
    int m_i32DebugModeClickCount = 0;
    std::string m_strTitle;
    std::string m_strBetaVersion;
    std::string m_strCalibrationWarnedSerial;
    std::string m_strProgramFolder;
    int m_i32WriterCount = -1;
    uint32_t m_dwWriterModelValue = 0;
    int m_bNormalModeConnected = 0;
    int m_bExportEnabled = 1;
    int m_bWriterIDPresent = 1;
    int m_bLoadFileEnabled = 0;
    // The last body change, configuration load or read-back failed with a message of its own,
    // which its caller does not repeat.
    bool m_bBodyFailureShown = false;
    int m_bFirmwareUpgradeRunning = 0;
    bool m_bDeviceChangePending = false;
    C_USBWriterAgent m_USBWriterAgent;

    QMenuBar* m_pMenuBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QFrame* m_pInfoFrame = nullptr;
    QFrame* m_pStatusFrame = nullptr;
    std::map<int, QAction*> m_Actions;
    std::vector<QShortcut*> m_HotKeys;
    platform::qt::DeviceEventSource* m_pDeviceEvents = nullptr;
    ModalRunner m_RunModal;
    bool m_bInitialised = false;
    bool m_bDestroyed = false;

    MessageFilter m_MessageFilter;
    CFusewrightInfoDlg* m_pInfoPage = nullptr;
    CFusewrightStatusInfoDlg* m_pStatusPage = nullptr;
    // The download run: the time tags of the last on-line download, which the agent points to.
    tagTimeTagInfo m_TimeTagInfo;
};
