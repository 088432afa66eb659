// The one window of the mass-production program: the package's settings (top-side mark, program
// file, checksum, the chosen actions as check boxes that never enable, an optional logo), one row
// for the connected writer and four buttons: "Setting" downloads the package into the writer,
// "Read Setting" saves a writer's settings as a configuration file, "Export" saves the package's
// settings as one, "Cancel" closes the program.
//
// The window owns the engine objects, checks the package when it opens, follows writer arrival and
// removal and runs every writer operation on one worker thread at a time. The worker never
// touches a widget: its status reports go to the list's queue, and what it needs of the window
// (controls, boxes, the file dialog) reaches the user-interface thread by queued calls, blocking
// ones where it waits for an answer. A close while a worker runs is carried out when the worker
// has ended; during a firmware upgrade the user cannot close the window at all.
#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/actions/USBWriterInfo.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/CLString.h"
#include "fusewright_mp/DeviceListCtrl.h"
#include "fusewright_mp/MessageTable.h"
#include "fusewright_mp/ProgressInfo.h"

class C_FusewrightAgent;
class C_WriterProcess;
class C_WriterDaughterBoardInfo;
class CFusewrightCommon;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

namespace platform::qt {
class DeviceEventSource;
}

namespace fusewright_mp {

// Control and resource ids of the window.
enum ControlId : int {
    kIdCancel = 2,
    kIdExport = 3,
    kIdReadSetting = 4,
    kIdBlankCheck = 1065,
    kIdProgram = 1142,
    kIdVerify = 1143,
    kIdSecure = 1144,
    kIdErase = 1145,
    kIdSetting = 1149,
    kIdWriterList = 1150,
    kIdExtBridge = 1151,
    kIdLogo = 1155,
};
// The command of the About item.
inline constexpr int kIdAbout = 1;
// The right click that turns on the saving of the download image.
inline constexpr int kDebugSaveClicks = 10;
inline constexpr int kLogoSize = 100;

// The package configuration in the package folder.
inline constexpr char kPackageConfigurationName[] = "DOWNLOADDATA.hdb";
// No package configuration in the folder.
inline constexpr uint32_t kPackageConfigurationMissing = 0xAFFFFFFF;
// The results of a download into the writer.
inline constexpr uint32_t kDownloadBootHeaderRefused = 0xA0000004;
inline constexpr uint32_t kDownloadStepFailed = 0xA0000005;
inline constexpr uint32_t kDownloadImageFileFailed = 0xA0000103;
inline constexpr uint32_t kRunCancelled = 0xA000000B;

}  // namespace fusewright_mp

class CFusewrightMPDlg : public QDialog {
public:
    using ModalRunner = std::function<int(QDialog& dialog)>;
    // What a package's configuration file gives the window: the body name and the program file's
    // name. The agent is filled from the file.
    using ConfigurationLoader =
        std::function<uint32_t(const std::string& path, C_CLString& bodyName, C_CLString& programFileName)>;

    explicit CFusewrightMPDlg(QWidget* parent = nullptr);
    ~CFusewrightMPDlg() override;

    // The window the status reports go to; null while none is open.
    static CFusewrightMPDlg* MainWindow();

    // Window creation and start-up; OnInitDialog runs when the window is first shown and gives the
    // writer-ID check's result (0 also for a start-up that closed the window).
    int OnCreate();
    int OnInitDialog();
    void OnDestroy();

    void SetLabels();
    uint32_t LoadWriterIni();
    uint32_t InitMessageTable();
    void SetupWriterList();
    void LayoutWriterList();
    uint32_t ApplyPackageActions();
    uint32_t LoadLanguageTable();
    uint32_t LoadMassProductionPackage();
    // Selects the loaded body whose device name's first piece is bodyName (letter case aside);
    // 0xA0000001 when there is none. A description named after it that could not be deciphered
    // when the folder was loaded is read again first; read again in vain, the message of why is
    // kept in m_strBodyUnreadText (empty otherwise).
    uint32_t SelectBodyByName(const C_CLString& bodyName, int bInitParameter);
    // The loaded body SelectBodyByName would select, without selecting it; null when there is none.
    C_WriterDaughterBoardInfo* FindBodyByName(const C_CLString& bodyName);
    static constexpr uint32_t kBodyNotFoundResult = 0xA0000001;  // "Body not Found!"

    int RefreshWriterList(bool showMessages);
    int CheckWriterID(bool showMessage);
    int CheckHardwareType();
    int EnableControls(bool enable, bool showWriterIdMessage);
    void ShowActionCheckBoxes();
    bool LoadLogo(const std::string& path, int width, int height);
    void CountRightClick();
    int OnDeviceChangedMsg(uint32_t event);
    void OnSysCommand(int command);
    void OnBtnExport();

    // The runs (see FusewrightMPDlgRuns.cpp).
    void OnBtnSetting();
    void OnBtnReadSetting();
    int OnFirmwareUpgradeMsg();
    int StartDownloadThread();
    int StartReadSettingThread();
    int StartFirmwareUpgradeThread();
    static void StatusCallback(S_ProgressInfo* progress, uint32_t code, const char* text);
    uint32_t WriteToWriter(const TextList& partNames, const char* serial, int32_t onlineMode,
                           S_ProgressInfo* progress);

    // For the program and its tests.
    bool WorkerRunning() const { return m_bWorkerRunning.load(); }
    bool CloseRequested() const { return m_bCloseAfterWorker; }
    bool Upgrading() const { return m_bUpgrading.load(); }
    C_FusewrightAgent* Agent() const { return m_pAgent; }
    C_WriterProcess* WriterProcess() const { return m_pWriterProcess; }
    CDeviceListCtrl& WriterList() const { return *m_pList; }
    const std::string& ProgramFileName() const { return m_strProgramFileName; }
    bool PackageValid() const { return m_bPackageValid; }
    bool WriterReady() const { return m_bWriterReady; }
    bool WriterConnected() const { return m_bWriterConnected; }
    int RightClickCount() const { return m_i32RightClickCount; }
    QAction* AboutAction() const { return m_pAboutAction; }
    QWidget* Control(int id) const;
    // The last status report a run made: its code and progress.
    static void LastStatus(uint32_t& code, S_ProgressInfo& progress);

    void SetModalRunner(ModalRunner runner) { m_RunModal = std::move(runner); }
    void SetConfigurationLoader(ConfigurationLoader loader) { m_LoadConfiguration = std::move(loader); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    bool InWindow(QObject* object) const;
    void CloseNow();
    // Runs fn on the user-interface thread: at once there, else queued (waiting when asked).
    void CallOnUi(const std::function<void()>& fn, bool wait);
    // Starts the run on the worker thread unless one runs already.
    void StartWorker(void (CFusewrightMPDlg::*run)());
    // The serial number of the first writer listed; empty when there is none.
    std::string FirstWriterSerial();
    // The worker's procedure around a run, and what the window does on its own thread after.
    void RunWorker(void (CFusewrightMPDlg::*run)());
    void OnWorkerFinished();
    void DownloadThread();
    void ReadSettingThread();
    void FirmwareUpgradeThread();
    std::string Text(int entry) const;
    // The engine's configuration-file services the window uses (FusewrightMPDlgConfig.cpp).
    uint32_t LoadPackageConfiguration(const std::string& path, C_CLString& bodyName, C_CLString& programFileName);
    // The save dialog of a configuration file: the chosen path, or nothing after Cancel.
    static std::optional<std::string> AskConfigurationSavePath();
    uint32_t SaveConfigurationFile(const std::string& path);
    uint32_t ReadWriterSettings(uint8_t (&deviceInformation)[512], uint8_t (&downloadInformation)[352],
                                std::string& serialFilePath);
    uint32_t ApplyWriterSettings(const uint8_t (&deviceInformation)[512], const uint8_t (&downloadInformation)[352],
                                 C_CLString& bodyName, const std::string& serialFilePath);
    std::string WriterTitle(const std::string& suffix) const;
    void SetSettingEnabled(bool enable);

    // Engine objects: made with the window, kept to its end.
    C_FusewrightAgent* m_pAgent = nullptr;
    CFusewrightCommon* m_pCommon = nullptr;
    C_WriterProcess* m_pWriterProcess = nullptr;
    C_USBWriterInfo m_WriterInfo;
    C_USBWriterAgent m_USBWriterAgent;
    C_WriterDaughterBoardInfo* m_pSelectedBody = nullptr;
    tagPartInfoHeader m_PartInfoHeader;
    S_QVUSBDeviceListInfo m_WriterKey;
    S_ProgressInfo m_Progress;
    uint32_t m_dwWriterModel = 0;
    std::atomic<bool> m_bUpgrading{false};
    int m_i32WindowHeight = 0;
    int m_i32RightClickCount = 0;
    fusewright_mp::CMessageTable m_MessageTable;
    std::string m_strTitle;
    std::string m_strVersion;
    std::string m_strProgramFolder;
    std::string m_strProgramFileName;
    std::string m_strLastWarnedSerial;
    std::string m_strBodyUnreadText;
    // Why the package's configuration was refused for its body (empty otherwise).
    std::string m_strRefusalText;
    std::string m_strLabelFormats[3];
    bool m_bWriterConnected = false;
    bool m_bPackageValid = true;
    bool m_bInitDone = false;
    bool m_bWriterReady = true;
    bool m_bWriterIdMismatchReported = false;
    bool m_bInitialised = false;
    bool m_bDestroyed = false;

    // The worker: its thread, the marker that a run is under way (set on the user-interface thread
    // when a run starts, cleared there once it has ended), and what waits for its end.
    std::thread m_Worker;
    std::atomic<bool> m_bWorkerRunning{false};
    bool m_bCloseAfterWorker = false;
    bool m_bRefreshAfterWorker = false;
    bool m_bDebugSaveAfterWorker = false;
    // Set by the worker for the window's part after the run.
    bool m_bRestoreControls = false;
    bool m_bRefreshAtEnd = false;
    bool m_bClearDownloadFlag = false;
    // The run reported a failure. Its row then stays, in the failure's colour, when the refresh at
    // the run's end finds the writer gone (it was unplugged during the run), until the list shows
    // a writer again: the operator sees the chip was not programmed. The writer's own row shows
    // the failure again when it returns, until a run reports on it.
    std::atomic<bool> m_bRunFailed{false};
    bool m_bKeepFailedRow = false;
    bool m_bFailedRowKept = false;

    CDeviceListCtrl* m_pList = nullptr;
    QPushButton* m_pSetting = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pExport = nullptr;
    QPushButton* m_pReadSetting = nullptr;
    QCheckBox* m_pCheckBoxes[6] = {};
    QLabel* m_pLabels[3] = {};
    QLabel* m_pLogo = nullptr;
    QAction* m_pAboutAction = nullptr;
    platform::qt::DeviceEventSource* m_pDeviceEvents = nullptr;
    ModalRunner m_RunModal;
    ConfigurationLoader m_LoadConfiguration;
};
