// The mass-production window: creation, start-up, the package settings it shows, the writer-list
// refresh with its checks (identification, calibration record, writer ID, hardware), the logo,
// the About box, the export and the close.
#include "fusewright_mp/FusewrightMPDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright_mp/AboutDlg.h"
#include "fusewright_mp/LanguageFile.h"
#include "fusewright_mp/MPLog.h"
#include "fusewright_mp/MassProductionIni.h"
#include "fusewright_mp/MessageTable.h"
#include "fusewright_mp/PackageLoader.h"
#include "outside/quorvusb/QVUsbApi.h"
#include "platform/DynLib.h"
#include "platform/Module.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/HappensBefore.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/qt/Pictures.h"

using namespace fusewright_mp;

namespace {

// Set in OnInitDialog and cleared by the destructor, so MainWindow() returns null before the first
// show and after the window is gone.
CFusewrightMPDlg* g_mainWindow = nullptr;

// The checks of the package's actions, in the order of the check boxes.
struct CheckBoxEntry {
    // The number goes into the box's object name, "id" plus the number, which is how Control()
    // finds the box when the language table supplies a new text.
    int id;
    const char* text;
    // A pointer to the agent's getter, called through in ShowActionCheckBoxes; any result other
    // than zero ticks the box.
    int32_t (C_FusewrightAgent::*action)() const;
};
// The index also decides the place in the grid, as i / 3 is the row and i % 3 the column: "Secure"
// at index 4 stands in row 1, column 1. The loops over this table and over m_pCheckBoxes use the
// same count of 6, so all of them change together.
const CheckBoxEntry kCheckBoxes[6] = {
    {kIdErase, "Erase", &C_FusewrightAgent::GetEraseAction},
    {kIdBlankCheck, "Blank Check", &C_FusewrightAgent::GetBlankCheckAction},
    {kIdProgram, "Program", &C_FusewrightAgent::GetProgramAction},
    {kIdVerify, "Verify", &C_FusewrightAgent::GetVerifyAction},
    {kIdSecure, "Secure", &C_FusewrightAgent::GetSecureAction},
    {kIdExtBridge, "ExtBridge", &C_FusewrightAgent::GetExtBridgeAction},
};
// Runs parallel to kLabelFormats, m_pLabels and m_strLabelFormats: index 0 is the top side mark, 1
// the program file name and 2 the checksum in each of them. A change of order here must be made in
// ShowActionCheckBoxes too, which fills the texts by index.
const int kLabelIds[3] = {kTopSideMarkLabel, kProgramFileNameLabel, kCheckSumLabel};
const char* const kLabelFormats[3] = {kTopSideMarkFormat, kProgramFileNameFormat, kCheckSumFormat};

// Entries the window formats.
enum Entry : int {
    // The values are the numbers under which the message table keeps its texts, so they are
    // written out one by one. LayoutWriterList uses further numbers of the same table directly.
    kLoadFileFail = 3,
    kExportCompleted = 9,
    kExportFailed = 10,
    kConnected = 11,
    kDisconnect = 12,
    kSuccessCaption = 13,
    kErrorCaption = 14,
    kNotCalibrated = 15,
    kWriterIdMismatch = 16,
    kAboutItem = 17,
    kToolVersion = 18,
    kReleaseDate = 19,
    kHardwareFailCaption = 24,
    kNoPowerExtender = 25,
};

// A call the worker hands to the window's thread (CallOnUi).
const QEvent::Type kWorkerCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The end of a call that a worker waits for.
struct CallDone {
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by the mutex. It remembers a Set() that came before Wait(), which then returns at
    // once, and it lets a wake-up without a Set() go back to sleep.
    bool done = false;

    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // mutex that is still held.
        ended.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before the first sleep as well, so the order in which the two
        // threads arrive does not matter.
        ended.wait(lock, [this] { return done; });
    }
};

// The call travels as an event of the window, so the window's thread runs it in order with the
// rest of its events. A waiting worker goes on once the call has run, or once the event is
// dropped unrun (the window went first).
class WorkerCallEvent final : public QEvent {
public:
    // A null done means that nobody waits for the call. Otherwise the event and the waiting worker
    // share the object, and it lives until the later of the two lets go of it.
    WorkerCallEvent(std::function<void()> fn, std::shared_ptr<CallDone> done)
        : QEvent(kWorkerCallEvent), fn_(std::move(fn)), done_(std::move(done)) {}
    // Qt deletes a posted event after its delivery, and also when the receiver is destroyed with
    // the event still queued. The second case is the one that needs the Set() here, as the worker
    // would otherwise wait forever.
    ~WorkerCallEvent() override {
        if (done_) {
            done_->Set();
        }
    }
    void Run() {
        fn_();
        if (done_) {
            done_->Set();
            // Let go of here so that the destructor, which follows soon after, does not signal a
            // second time.
            done_.reset();
        }
    }

private:
    std::function<void()> fn_;
    std::shared_ptr<CallDone> done_;
};

// Gives the part after the last dot without the dot, in the case it was written in: "logo.v2.PNG"
// gives "PNG". Only the file name is searched, so a dot in a folder's name does not count, and a
// name without a dot gives an empty string.
std::string FileExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

CFusewrightMPDlg::CFusewrightMPDlg(QWidget* parent) : QDialog(parent) {
    // The way a dialog is run modally is kept in a member, so it can be exchanged; OnSysCommand
    // opens the About box through it.
    m_RunModal = [](QDialog& dialog) { return dialog.exec(); };
    OnCreate();
    BuildControls();
}

// The order matters. The worker ends first, as it uses the agent and the writer process; OnDestroy
// comes next, as it still reads the agent; the objects themselves are deleted last.
CFusewrightMPDlg::~CFusewrightMPDlg() {
    // A worker still under way (the program ends without a close) is waited for; what it asks of
    // this thread meanwhile is served here.
    while (m_bWorkerRunning.load() && m_Worker.joinable()) {
        // A worker inside a waiting CallOnUi can only go on once its event has run on this thread,
        // so a plain join here would lock both threads. The loop has to stand in this destructor,
        // because event() no longer reaches this class once the base class is being destroyed.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The running flag may already be down while the thread itself has not been joined, so the
    // join does not depend on the flag.
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
    // After a normal close done() has already cleaned up and m_bDestroyed is set. A window that
    // was never shown has m_bInitialised false and skips the step.
    if (m_bInitialised && !m_bDestroyed) {
        m_bDestroyed = true;
        OnDestroy();
    }
    qApp->removeEventFilter(this);
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
    // The current table is a member of this window, so the global pointer to it has to go before
    // the member does.
    if (CMessageTable::Current() == &m_MessageTable) {
        CMessageTable::SetCurrent(nullptr);
    }
    // The writer process was built on pointers to the other two objects, so it is deleted before
    // them.
    delete m_pWriterProcess;
    delete m_pCommon;
    delete m_pAgent;
}

CFusewrightMPDlg* CFusewrightMPDlg::MainWindow() {
    return g_mainWindow;
}

// Creates the three engine objects that nearly every other method uses, then looks for the USB
// libraries. The first library that cannot be opened gives a message and the result 0, and the
// body descriptions are then not loaded.
int CFusewrightMPDlg::OnCreate() {
    m_pAgent = new C_FusewrightAgent;
    m_pCommon = new CFusewrightCommon;
    m_pWriterProcess = new C_WriterProcess(&m_USBWriterAgent, m_pAgent, m_pCommon);
    Log(1, "=> CFusewrightMPDlg::OnCreate()");
    for (const char* library : {"libQuorvUsbLib.so", "libQuorvUsbLibEx.so"}) {
        platform::DynLib probe;  // only proves that the library is there
        if (!probe.OpenInProgramFolder(library)) {
            platform::ShowMessageBox(std::string("Load ") + library + " failed, please checked!", kProgramName,
                                     platform::MB_ICONEXCLAMATION);
            Log(1, "<= CFusewrightMPDlg::OnCreate()");
            return 0;
        }
    }
    // Fills the list that FindBodyByName searches, so it has to happen before the first show, when
    // ApplyPackageActions looks up the package's body.
    m_WriterInfo.Load((platform::ProgramFolder() + "DeviceInfo").c_str());
    Log(1, "<= CFusewrightMPDlg::OnCreate()");
    return 1;
}

void CFusewrightMPDlg::BuildControls() {
    setObjectName(QStringLiteral("FusewrightMPDlg"));
    setWindowTitle(QString::fromLatin1(engine::kDefaultMassProductionTitle));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_pLabels[i] = new QLabel(this);
        // "id" plus the number is the key for Control(). A control named otherwise is not found,
        // and a text the language table has for it is not applied.
        m_pLabels[i]->setObjectName(QStringLiteral("id%1").arg(kLabelIds[i]));
        m_pLabels[i]->setTextFormat(Qt::PlainText);
        labels->addWidget(m_pLabels[i]);
    }
    auto* boxes = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        m_pCheckBoxes[i] = new QCheckBox(QString::fromLatin1(kCheckBoxes[i].text), this);
        m_pCheckBoxes[i]->setObjectName(QStringLiteral("id%1").arg(kCheckBoxes[i].id));
        // The boxes only show what the package does. EnableControls switches them off again at
        // each call, so the operator cannot tick them.
        m_pCheckBoxes[i]->setEnabled(false);
        boxes->addWidget(m_pCheckBoxes[i], i / 3, i % 3);
    }
    labels->addLayout(boxes);
    top->addLayout(labels, 1);
    m_pLogo = new QLabel(this);
    m_pLogo->setObjectName(QStringLiteral("id%1").arg(kIdLogo));
    top->addWidget(m_pLogo);
    layout->addLayout(top);

    m_pList = new CDeviceListCtrl(this);
    layout->addWidget(m_pList);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QStringLiteral("id%1").arg(id));
        // Push buttons in a QDialog are auto-default unless told otherwise, so without this the
        // Enter key could press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_pSetting = button(kIdSetting, "Setting");
    m_pReadSetting = button(kIdReadSetting, "Read Setting");
    m_pExport = button(kIdExport, "Export");
    m_pCancel = button(kIdCancel, "Cancel");
    layout->addLayout(buttons);
    connect(m_pSetting, &QPushButton::clicked, this, [this] { OnBtnSetting(); });
    connect(m_pReadSetting, &QPushButton::clicked, this, [this] { OnBtnReadSetting(); });
    connect(m_pExport, &QPushButton::clicked, this, [this] { OnBtnExport(); });
    // QDialog's reject() ends in the virtual done(), so Cancel obeys the same rules about a
    // running worker as any other way of closing.
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The About item of the window's menu: an action of the window, F1 as its key.
    m_pAboutAction = new QAction(this);
    m_pAboutAction->setObjectName(QStringLiteral("ID_%1").arg(kIdAbout));
    m_pAboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_pAboutAction->setShortcutContext(Qt::WindowShortcut);
    // A shortcut only works once its action belongs to a widget, and no menu or button holds this
    // one. Its text follows in OnInitDialog, when the title is known.
    addAction(m_pAboutAction);
    connect(m_pAboutAction, &QAction::triggered, this, [this] { OnSysCommand(kIdAbout); });
}

// Returns null when no child has that name; LoadLanguageTable relies on this, as its casts accept
// null and leave unknown numbers without effect.
QWidget* CFusewrightMPDlg::Control(int id) const {
    return findChild<QWidget*>(QStringLiteral("id%1").arg(id));
}

std::string CFusewrightMPDlg::Text(int entry) const {
    return m_MessageTable.Get(entry);
}

void CFusewrightMPDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        // Set before OnInitDialog, which can open message boxes and so run a nested event loop;
        // another show event arriving then does not start the initialisation again.
        m_bInitialised = true;
        // Installed on the application and not on the window, so right clicks on child controls
        // are seen too. InWindow then sorts out the objects that are not part of this window.
        qApp->installEventFilter(this);
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

// Puts the window's state back to its starting values, before anything is loaded. It also empties
// m_strProgramFolder, so OnInitDialog fills that only after this call.
void CFusewrightMPDlg::SetLabels() {
    m_strTitle = engine::kDefaultMassProductionTitle;
    m_strProgramFolder.clear();
    m_strLastWarnedSerial.clear();
    m_bWriterConnected = false;
    // Starts as true and turns false only when LoadMassProductionPackage fails. m_bWriterReady
    // likewise stays true until a calibration check says otherwise, so neither holds back the
    // Setting button before its check has run.
    m_bPackageValid = true;
    m_bInitDone = false;
    m_bWriterReady = true;
    m_pList->SetStatusTarget(std::string());
    m_i32RightClickCount = 0;
    m_dwWriterModel = 0;
    m_bUpgrading = false;
    m_bWriterIdMismatchReported = false;
    m_Progress = S_ProgressInfo{100, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        m_strLabelFormats[i] = kLabelFormats[i];
        // Shows the bare format for now; ShowActionCheckBoxes puts the values in once the package
        // is loaded.
        m_pLabels[i]->setText(QString::fromLatin1(kLabelFormats[i]));
    }
}

// Runs the start-up in a fixed order: INI file, message table, list layout, package configuration,
// language, package check, writer. A step that fails reports through fail(), queues the close and
// ends with 0. Otherwise the result is that of CheckWriterID, 1 for a matching writer ID and 0 for
// a mismatch, and a mismatch leaves the window open.
int CFusewrightMPDlg::OnInitDialog() {
    Log(1, "=> CFusewrightMPDlg::OnInitDialog()");
    SetLabels();
    g_mainWindow = this;
    m_strVersion = fusewright::GetFileVersionString();
    // Arrivals and removals of the four device classes come from one source; one that cannot be
    // reached is no failure there.
    m_pDeviceEvents = new platform::qt::DeviceEventSource(
        platform::qt::DefaultDeviceEventOptions(), [this](uint32_t event) { OnDeviceChangedMsg(event); }, this);
    m_strProgramFolder = platform::ProgramFolder();

    // Shared end of the failing steps. The operator sees the general load message with the known
    // causes on lines of their own below it, while the step's name goes to the log alone.
    const auto fail = [this](const char* why) {
        Log(2, "**** FAIL: %s ****", why);
        // What kept the package from loading where the file is not to blame: a body description
        // that could not be read, or a temporary folder that could not take the configuration.
        std::string text = Text(kLoadFileFail);
        if (!m_strBodyUnreadText.empty()) {
            text += "\n" + m_strBodyUnreadText;
        }
        if (!m_strRefusalText.empty()) {
            text += "\n" + m_strRefusalText;
        }
        if (const int error = m_pWriterProcess->GetConfigurationTempError(); error != 0) {
            text += "\n" + C_WriterProcess::ConfigurationTempErrorText(error);
        }
        platform::ShowMessageBox(text, kProgramName, platform::MB_ICONEXCLAMATION);
        Log(1, "<= CFusewrightMPDlg::OnInitDialog(), i32RetVal = 0");
        // The close is only queued, so this method and the showEvent that called it return before
        // the window goes.
        CloseNow();
        return 0;
    };
    if (LoadWriterIni() != 0) {
        return fail("Load the program INI file");
    }
    // Has to precede LoadLanguageTable, which writes its texts into this table; a later call would
    // replace them with a fresh table.
    InitMessageTable();
    SetupWriterList();
    if (ApplyPackageActions() != 0) {
        return fail("Load the package configuration");
    }
    LoadLanguageTable();
    m_strTitle = m_pAgent->GetFusewrightMPTitleName();
    if (LoadMassProductionPackage() != 0) {
        // Keeps Setting off in EnableControls and in RefreshWriterList for the time until the
        // queued close is carried out.
        m_bPackageValid = false;
        return fail("Check the package");
    }
    // m_bInitDone is still false, so this first refresh leaves out its closing decision on the
    // Setting button. The check of the writer ID below makes it instead.
    RefreshWriterList(true);
    ShowActionCheckBoxes();
    // When the refresh has just reported a mismatch, m_bWriterIdMismatchReported is set and this
    // call returns 0 without a second message.
    const int writerIdResult = CheckWriterID(true);
    if (!m_bPackageValid || writerIdResult == 0) {
        SetSettingEnabled(false);
    }
    m_bInitDone = true;
    m_pAboutAction->setText(QString::fromStdString(FormatText(Text(kAboutItem), m_strTitle.c_str())));

    const std::string logoName(m_pAgent->GetFusewrightMPLogoFileName());
    if (!logoName.empty()) {
        LoadLogo(ResolvePackageLogoPath(m_strProgramFolder, logoName), kLogoSize, kLogoSize);
        // The logo's path and name are emptied once used, so later code cannot take them from the
        // agent.
        m_pAgent->SetFusewrightMPLogoFilePath(C_CLString());
        m_pAgent->SetFusewrightMPLogoFileName(C_CLString());
    }
    Log(1, "<= CFusewrightMPDlg::OnInitDialog(), i32RetVal = %d", writerIdResult);
    return writerIdResult;
}

uint32_t CFusewrightMPDlg::LoadWriterIni() {
    return fusewright_mp::LoadWriterIni(m_strProgramFolder, *m_pAgent, m_PartInfoHeader);
}

uint32_t CFusewrightMPDlg::InitMessageTable() {
    m_MessageTable = CMessageTable();
    // Hands out the address of the member and not a copy, so texts loaded into it later are seen
    // through CMessageTable::Current() too. The destructor takes the pointer back.
    CMessageTable::SetCurrent(&m_MessageTable);
    return 0;
}

// The loader calls the lambda with a control's number and its text. A label or a button takes the
// text directly; a number without such a control is passed over.
uint32_t CFusewrightMPDlg::LoadLanguageTable() {
    return fusewright_mp::LoadLanguageTable(
        m_strProgramFolder, m_pAgent->GetLanguageID(), m_MessageTable, [this](int id, const std::string& text) {
            for (int i = 0; i < 3; ++i) {
                if (kLabelIds[i] == id) {
                    // The three value labels need their format kept, as ShowActionCheckBoxes
                    // formats them again with the package's values and would otherwise return to
                    // the default wording.
                    m_strLabelFormats[i] = text;
                }
            }
            QWidget* control = Control(id);
            if (auto* label = qobject_cast<QLabel*>(control)) {
                label->setText(QString::fromStdString(text));
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                button->setText(QString::fromStdString(text));
            }
        });
}

// Needs m_pSelectedBody, so it runs after ApplyPackageActions has chosen the body.
uint32_t CFusewrightMPDlg::LoadMassProductionPackage() {
    return fusewright_mp::LoadMassProductionPackage(m_strProgramFolder, *m_pAgent, m_pSelectedBody);
}

void CFusewrightMPDlg::SetupWriterList() {
    // The height is taken before the layout, so that widening the window for the status column
    // leaves it as it was.
    m_i32WindowHeight = height();
    LayoutWriterList();
}

// Widens the window until the status column can hold the longest everyday text in the list's own
// font. It measures the built-in texts and not those of the language table, which is loaded later.
void CFusewrightMPDlg::LayoutWriterList() {
    m_pList->FitOneRow();
    // The default width shows the texts an operator reads every day whole: the run's texts (the
    // time with seven digits), the ready text and a missing body, each name or serial number with
    // 16 of the widest letters or digits. Longer texts are elided, with the whole text as tooltip.
    char widest = '0';
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        // Only a strictly wider character replaces the current one, so among equal widths the
        // first stays. With a font of fixed width the result is '0'.
        if (m_pList->StatusWidthFor(std::string(1, c)) > m_pList->StatusWidthFor(std::string(1, widest))) {
            widest = c;
        }
    }
    const std::string name(16, widest);
    std::vector<std::string> texts{CDeviceListCtrl::ReadyText(name)};
    // Entries 4 and 26 are missing here because they take a value; they are added below, filled in
    // with the longest value expected.
    for (int entry : {0, 1, 2, 3, 5, 6, 7, 8}) {
        texts.emplace_back(CMessageTable::BuiltIn(entry));
    }
    texts.push_back(FormatText(std::string(CMessageTable::BuiltIn(4)), 9999999));
    texts.push_back(FormatText(std::string(CMessageTable::BuiltIn(26)), name.c_str()));
    int statusWidth = CDeviceListCtrl::kMinStatusColumnWidth;
    for (const std::string& text : texts) {
        // Two pixels are added to each measured text, so that the widest one does not fill the
        // column to its very edge.
        statusWidth = std::max(statusWidth, m_pList->StatusWidthFor(text) + 2);
    }
    const QMargins margins = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    const int wanted = CDeviceListCtrl::kPortColumnWidth + CDeviceListCtrl::kBarColumnWidth + statusWidth +
                       2 * m_pList->frameWidth() + margins.left() + margins.right();
    if (m_i32WindowHeight > 0) {
        // The window only ever grows here: at a width of 700 with 620 wanted it stays at 700.
        resize(std::max(width(), wanted), m_i32WindowHeight);
    }
}

// Loads the package's configuration into the agent, selects its body and switches off what the
// package does not ask for or the body cannot do. The steps form one if-else chain in which the
// first result other than zero ends the work and is returned, so the settings below are only
// touched once the body is known.
uint32_t CFusewrightMPDlg::ApplyPackageActions() {
    Log(2, "=> CFusewrightMPDlg::ApplyPackageActions()");
    uint32_t result = 0;
    const std::string path = m_strProgramFolder + kPackageConfigurationName;
    C_CLString bodyName, programFileName;
    if (!std::filesystem::exists(path)) {
        result = kPackageConfigurationMissing;
    } else if ((result = m_LoadConfiguration ? m_LoadConfiguration(path, bodyName, programFileName)
                                             : LoadPackageConfiguration(path, bodyName, programFileName)) != 0) {
    } else if ((result = SelectBodyByName(bodyName, 0)) == 0) {
        m_strProgramFileName = programFileName;
        C_FusewrightAgent& agent = *m_pAgent;
        m_pSelectedBody = agent.GetBodyInfo();
        const C_WriterDaughterBoardInfo* body = m_pSelectedBody;
        // Erase stays on only if the action is asked for and also enabled, and it becomes a plain
        // 1 or 0: an action of 1 with an enable of 0 gives 0.
        agent.SetEraseAction(agent.GetEraseAction() && agent.GetEraseEnable() ? 1 : 0);
        // Trim values stay only when the package asks for the trim and the body has its set-up
        // enabled; otherwise they are emptied, so none are left over for a body without it. The
        // oscillator trim below follows the same pattern and also needs a frequency and at least
        // one percentage.
        if (!(agent.GetADTrimAction() && body != nullptr && body->GetADTrimValSetupEn() == 1)) {
            agent.SetADTrim(C_CLString(), 0, C_CLString(), 0, 0, 0, C_CLString(), C_CLString(), 0, 0);
        }
        if (!(agent.GetOSCTrimAction() && body != nullptr && body->GetOSCTrimFrequency() != 0 &&
              body->GetOSCTrimPercentList().GetCount() > 0)) {
            agent.SetOSCTrim(0, C_CLString(), C_CLString(), 0);
        }
        // An LED number has a meaning only together with programming, so it is reset when either
        // action is off.
        if (!(agent.GetOTPLEDAction() && agent.GetProgramAction())) {
            agent.SetOTPLEDNumber(0, 0);
        }
        // The program runs no on-line step: the package is taken off-line, and as its body allows.
        if (body != nullptr) {
            engine::FitSettingsToBody(agent, *body, 1);
        }
    }
    Log(2, "<= CFusewrightMPDlg::ApplyPackageActions(), dwRetVal = 0x%08X", result);
    return result;
}

uint32_t CFusewrightMPDlg::SelectBodyByName(const C_CLString& bodyName, int bInitParameter) {
    Log(2, "=> CFusewrightMPDlg::SelectBodyByName(), BodyName = %s, bInitParameter = %d", bodyName.c_str(),
        bInitParameter);
    // Assumes failure first. When no body is found, both m_pSelectedBody and the agent keep what
    // they had.
    uint32_t result = kBodyNotFoundResult;
    if (C_WriterDaughterBoardInfo* body = FindBodyByName(bodyName)) {
        m_pSelectedBody = body;
        m_pAgent->SetBodyInfo(body, 1, bInitParameter);
        result = 0;
    }
    Log(2, "<= CFusewrightMPDlg::SelectBodyByName(), dwRetVal = 0x%08X", result);
    return result;
}

// Searches the readable descriptions first and returns the first match, or null. Only if none
// matches does it try once more to decipher a description that could not be read at start-up.
C_WriterDaughterBoardInfo* CFusewrightMPDlg::FindBodyByName(const C_CLString& bodyName) {
    // Emptied at each search, so the text that OnInitDialog adds to its message belongs to the
    // latest one.
    m_strBodyUnreadText.clear();
    C_WriterDaughterBoardInfo* found = nullptr;
    const auto matches = [&](C_WriterDaughterBoardInfo* body) {
        TextList pieces;
        m_pCommon->SplitString(C_CLString(body->GetDeviceNameText()), "/", pieces);
        // A description may hold several names divided by "/", and only the first counts, without
        // regard to case: "AB10/AB12" is found as "ab10" but not as "AB12".
        return pieces.GetCount() > 0 &&
               base::EqualNoCase(std::string(pieces.GetAt(0)), std::string(bodyName));
    };
    for (int i = 0; i < m_WriterInfo.GetDaughterBoardCount() && found == nullptr; ++i) {
        if (C_WriterDaughterBoardInfo* body = m_WriterInfo.GetDaughterBoard(i); matches(body)) {
            found = body;
        }
    }
    // What kept a description from being deciphered at start-up (a full temporary folder) may
    // have passed since.
    const C_WriterDaughterBoardInfo* unread =
        found == nullptr ? m_WriterInfo.FindUndecipheredBody(bodyName.c_str()) : nullptr;
    if (unread != nullptr) {
        engine::DecipherFailure failure;
        if (C_WriterDaughterBoardInfo* body = m_WriterInfo.RetryUndecipheredBody(*unread, &failure)) {
            // A description that can now be read still has to pass the same name test before it is
            // used.
            if (matches(body)) {
                found = body;
            }
        } else {
            m_strBodyUnreadText = engine::BodyUnreadText(std::string(bodyName), failure);
            Log(2, "**** FAIL: %s ****", m_strBodyUnreadText.c_str());
        }
    }
    return found;
}

std::string CFusewrightMPDlg::WriterTitle(const std::string& suffix) const {
    return m_strTitle + " (" + suffix + ")";
}

void CFusewrightMPDlg::SetSettingEnabled(bool enable) {
    m_pSetting->setEnabled(enable);
}

// Asks the writer process what is connected and brings the buttons, the list, the title and the
// warnings into line with the answer. It does writer I/O, so callers put it off while a worker
// runs, and it returns at once during a firmware upgrade.
int CFusewrightMPDlg::RefreshWriterList(bool showMessages) {
    Log(2, "=> CFusewrightMPDlg::RefreshWriterList(), bShowMessages = %d", showMessages ? 1 : 0);
    if (m_bUpgrading.load()) {
        return 1;
    }
    int32_t count = 0;
    I_QVUsbDeviceInfo* info = nullptr;
    uint32_t model = 0;
    const int32_t state = m_pWriterProcess->IdentifyWriter(count, info, model);
    m_dwWriterModel = model;
    // Cleared first and set again only for a ready writer, one that needs firmware and one in the
    // power key state; a writer in ISP mode counts as not connected.
    m_bWriterConnected = false;
    // The identification object belongs to the device layer; what the list needs is copied now.
    const std::string serial = info != nullptr && info->GetSerialNumber() != nullptr ? info->GetSerialNumber() : "";
    std::string title;
    const auto listWriter = [&](bool readPort) {
        if (m_bFailedRowKept) {
            // The failed run's row has been seen; the list starts afresh with this writer.
            m_bFailedRowKept = false;
            m_pList->RemoveAllRows();
        }
        m_WriterKey.szDeviceText = serial;
        // For the states that pass false, the key keeps the hub and port of the last writer that
        // gave them, so the row stays at that place in the list.
        if (readPort && info != nullptr) {
            m_WriterKey.wHubNumber = info->GetHubNumber();
            m_WriterKey.wPortNumber = info->GetPortNumber();
        }
        m_pList->AddOrUpdateWriterRow(0, m_WriterKey);
        m_pList->SetRowListed(m_WriterKey.wHubNumber, m_WriterKey.wPortNumber, true);
    };
    switch (state) {
    case C_WriterProcess::kWriterReady:
    case C_WriterProcess::kWriterNeedsFirmware:
        if (state == C_WriterProcess::kWriterReady) {
            // This uses m_bWriterReady as the previous refresh left it. The calibration of the
            // present writer is read further down, which is why the Setting button is decided
            // again there.
            EnableControls(true, showMessages);
        } else {
            EnableControls(false, false);
        }
        m_bWriterConnected = true;
        title = WriterTitle(FormatText(Text(kConnected), count));
        listWriter(true);
        break;
    case C_WriterProcess::kWriterInIspMode:
        EnableControls(false, false);
        title = m_strTitle + " (" + FormatText(Text(kConnected), count) + " ISP Mode)";
        listWriter(false);
        break;
    case C_WriterProcess::kWriterPowerKey:
        EnableControls(false, false);
        m_bWriterConnected = true;
        title = m_strTitle + " (PowerKey)";
        listWriter(false);
        break;
    default:
        EnableControls(false, false);
        title = WriterTitle(Text(kDisconnect));
        if (m_bKeepFailedRow) {
            // The writer went during the failed run: its row shows the failure when it returns.
            m_pList->KeepRowFailure(m_pList->StatusTarget());
        }
        m_pList->SetStatusTarget(std::string());
        if (m_bKeepFailedRow || m_bFailedRowKept) {
            // Moves the row from "failed in this run" to "kept for the next writer". Further
            // refreshes without a writer then leave it alone, until listWriter clears the list.
            m_bFailedRowKept = true;
        } else {
            m_pList->RemoveAllRows();
        }
        // With the writer gone, a mismatch found on the next one is reported again.
        m_bWriterIdMismatchReported = false;
        break;
    }
    // From here on the list addresses the writer by its serial number, so status texts go to the
    // row that was just added or updated.
    if (state != C_WriterProcess::kWriterNotOne) {
        m_pList->SetStatusTarget(m_WriterKey.szDeviceText);
        m_pList->SyncRows();
    }
    if (m_pAgent->GetDebugSaveFileStatus() != 0) {
        title += " D";
    }
    setWindowTitle(QString::fromStdString(title));

    // Calibration is only asked for when exactly one writer is there; otherwise m_bWriterReady
    // keeps its last value.
    if ((state == C_WriterProcess::kWriterReady || state == C_WriterProcess::kWriterPowerKey) && count == 1) {
        m_bWriterReady = m_pWriterProcess->IsWriterCalibrated();
        if (!m_bWriterReady) {
            SetSettingEnabled(false);
            const std::string writerSerial(m_pWriterProcess->GetWriterSerialNumber());
            // Only the last warned serial number is remembered. Plugging the same uncalibrated
            // writer in again stays silent, but the sequence A, B, A gives three warnings.
            if (!base::EqualNoCase(writerSerial, m_strLastWarnedSerial)) {
                m_strLastWarnedSerial = writerSerial;
                platform::ShowMessageBox(Text(kNotCalibrated), "", platform::MB_ICONEXCLAMATION);
            }
        }
    }
    if (state == C_WriterProcess::kWriterReady) {
        const int idResult = CheckWriterID(showMessages);
        // After the start-up this has the last word on the Setting button: on only if the ID
        // matches, the writer is calibrated and the package is valid.
        if (m_bInitDone) {
            if (idResult == 0) {
                SetSettingEnabled(false);
            } else if (m_bWriterReady && m_bPackageValid) {
                SetSettingEnabled(true);
            }
        }
    }
    if (state == C_WriterProcess::kWriterNeedsFirmware) {
        // Queued, so that whatever called the refresh has finished with the writer before the
        // upgrade run takes it.
        QMetaObject::invokeMethod(this, [this] { OnFirmwareUpgradeMsg(); }, Qt::QueuedConnection);
    }
    Log(2, "<= CFusewrightMPDlg::RefreshWriterList(), i32State = %d", state);
    return 1;
}

// Compares the writer's ID with the one the package names and returns 1 for a match, 0 otherwise.
// Case is ignored and two empty IDs match, so a writer without an ID suits a package without one;
// if just one of them is empty, that is a mismatch.
int CFusewrightMPDlg::CheckWriterID(bool showMessage) {
    C_CLString writerId;
    m_pWriterProcess->GetWriterID(writerId);
    const C_CLString packageId = m_pAgent->GetOldWriterID();
    if ((writerId.empty() && packageId.empty()) || base::EqualNoCase(std::string(writerId), std::string(packageId))) {
        return 1;
    }
    if (!m_bWriterIdMismatchReported) {
        // Set even when showMessage is false, so a silent check uses up the message as well.
        // RefreshWriterList resets the flag when no writer is found.
        m_bWriterIdMismatchReported = true;
        if (showMessage) {
            platform::ShowMessageBox(Text(kWriterIdMismatch), Text(kErrorCaption), platform::MB_ICONEXCLAMATION);
        }
    }
    return 0;
}

// Returns 0, with a message, when the body has bit 2 set in its support type and the writer's
// model is not 2. A support type of 3 with model 1 fails, as 3 & 2 is not zero; without a selected
// body there is nothing to refuse and the result is 1.
int CFusewrightMPDlg::CheckHardwareType() {
    if (m_pSelectedBody != nullptr && (m_pSelectedBody->GetScribe2SupportType1() & 2) != 0 && m_dwWriterModel != 2) {
        platform::ShowMessageBox(Text(kNoPowerExtender), Text(kHardwareFailCaption), platform::MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// Sets the buttons for the present writer. Setting needs a matching ID, a valid package and a
// calibrated writer on top of enable, and Read Setting needs a mass-production password in the
// package. Cancel does not depend on enable but only on the agent's download flag.
int CFusewrightMPDlg::EnableControls(bool enable, bool showWriterIdMessage) {
    for (QCheckBox* box : m_pCheckBoxes) {
        box->setEnabled(false);
    }
    const bool idMatches = CheckWriterID(showWriterIdMessage) == 1;
    SetSettingEnabled(idMatches && m_bPackageValid && m_bWriterReady && enable);
    m_pCancel->setEnabled(m_pAgent->GetDownloadProcessFlag() == 0);
    m_pExport->setEnabled(enable);
    m_pReadSetting->setEnabled(!m_pAgent->GetPasswordForMassProduction().empty() && enable);
    return 0;
}

// Brings the package's actions and values into the window. It has to run after LoadLanguageTable,
// which puts the unfilled formats into the labels.
void CFusewrightMPDlg::ShowActionCheckBoxes() {
    for (int i = 0; i < 6; ++i) {
        m_pCheckBoxes[i]->setChecked((m_pAgent->*kCheckBoxes[i].action)() != 0);
    }
    // The first two formats take a text and the third a number, so a translated format must keep
    // the same kind of placeholder.
    const std::string texts[3] = {
        FormatText(m_strLabelFormats[0], std::string(m_pAgent->GetTopSideMatk()).c_str()),
        FormatText(m_strLabelFormats[1], m_strProgramFileName.c_str()),
        FormatText(m_strLabelFormats[2], m_pAgent->GetBinFileCheckSum()),
    };
    for (int i = 0; i < 3; ++i) {
        m_pLabels[i]->setText(QString::fromStdString(texts[i]));
    }
}

// Shows the picture as the logo and as the window's icon. An unknown extension or a picture that
// cannot be loaded leaves the image null; the old logo and icon then stay and the result is false.
bool CFusewrightMPDlg::LoadLogo(const std::string& path, int width, int height) {
    Log(2, "=> CFusewrightMPDlg::LoadLogo(), Path = %s", path.c_str());
    const std::string ext = FileExtension(path);
    QImage picture;
    if (base::EqualNoCase(ext, "bmp") || base::EqualNoCase(ext, "png")) {
        picture = platform::qt::LoadPicture(path, QSize(width, height));
    } else if (base::EqualNoCase(ext, "ico")) {
        const QImage icon = platform::qt::LoadPicture(path, QSize(), "ICO");
        if (!icon.isNull()) {
            // An icon goes through a conversion of its own, which is given the target size and the
            // button colour of the palette as background.
            picture = m_pCommon->ConvertIconToBitmap(icon, width, height, palette().color(QPalette::Button));
        }
    }
    const bool shown = !picture.isNull();
    if (shown) {
        m_pLogo->setPixmap(QPixmap::fromImage(picture));
        m_pLogo->setFixedSize(width, height);
        setWindowIcon(QIcon(QPixmap::fromImage(m_pCommon->ConverHBitmapToHicon(&picture))));
    }
    Log(2, "<= CFusewrightMPDlg::LoadLogo(), bShown = %d", shown ? 1 : 0);
    return shown;
}

// Walks up the chain of parents, so the window itself, its controls and dialogs opened with it as
// parent all count; a null object does not.
bool CFusewrightMPDlg::InWindow(QObject* object) const {
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (o == this) {
            return true;
        }
    }
    return false;
}

bool CFusewrightMPDlg::eventFilter(QObject* watched, QEvent* event) {
    base::TakeOver(event);  // the filter sees the worker's events before their receivers do
    // The type is tested first, as the cast to QMouseEvent is only valid for a mouse event.
    if (event->type() == QEvent::MouseButtonRelease && InWindow(watched) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        CountRightClick();
        // The release ends here. It reaches neither the control nor, passed on, the control's
        // parents, so one click is counted once.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CFusewrightMPDlg::CountRightClick() {
    ++m_i32RightClickCount;
    // Tested for equality, so the switch is made at exactly that click; the count runs on and
    // later clicks do nothing.
    if (m_i32RightClickCount != kDebugSaveClicks) {
        return;
    }
    if (m_bWorkerRunning.load()) {
        // The agent is the worker's while it runs; the switch waits for the run's end.
        m_bDebugSaveAfterWorker = true;
        return;
    }
    m_pAgent->SetDebugSaveFileStatus(1);
    // The refresh rebuilds the title, which now ends in " D" to show that the switch took effect.
    RefreshWriterList(true);
}

int CFusewrightMPDlg::OnDeviceChangedMsg(uint32_t event) {
    Log(1, "=> CFusewrightMPDlg::OnDeviceChangedMsg(), wParam = 0x%08x", event);
    // Other device events are only logged. Several arrivals or removals during a run set the same
    // flag, so they lead to one refresh and not to one each.
    if (event == platform::qt::kDeviceArrival || event == platform::qt::kDeviceRemoveComplete) {
        if (m_bWorkerRunning.load()) {
            // No writer I/O beside a run on that writer: the refresh comes at the run's end.
            m_bRefreshAfterWorker = true;
        } else {
            RefreshWriterList(true);
        }
    }
    return 1;
}

void CFusewrightMPDlg::OnSysCommand(int command) {
    if (command != kIdAbout) {
        return;
    }
    const std::string programPath = platform::ProgramPath();
    // The About box takes its six texts by position, so the empty fifth one has to stay. The last
    // is the present text of the Cancel button, which therefore follows the language.
    const std::string texts[6] = {
        FormatText(Text(kAboutItem), m_strTitle.c_str()),
        FormatText(Text(kToolVersion), m_strVersion.c_str()),
        FormatText(Text(kReleaseDate), std::string(m_pCommon->GetToolBuildDate(C_CLString(programPath))).c_str()),
        std::string(m_pCommon->GetToolLegalCopyRight(C_CLString(programPath))),
        std::string(),
        m_pCancel->text().toStdString(),
    };
    fusewright_mp::CAboutDlg about(texts, this);
    m_RunModal(about);
}

void CFusewrightMPDlg::OnBtnExport() {
    Log(1, "=> CFusewrightMPDlg::OnBtnExport()");
    if (m_bWorkerRunning.load()) {
        // The agent belongs to the run (a read-back leaves the buttons as they were).
        Log(1, "<= CFusewrightMPDlg::OnBtnExport()");
        return;
    }
    const std::optional<std::string> path = AskConfigurationSavePath();
    // Without a path nothing has been chosen to save to, so the agent is left unchanged and no
    // message appears.
    if (path) {
        // Emptied before the save, so no writer ID is in the agent while the file is written; it
        // is not put back afterwards, whatever the save's result.
        m_pAgent->SetDeviceWriterID(C_CLString());
        if (SaveConfigurationFile(*path) == 0) {
            platform::ShowMessageBox(Text(kExportCompleted), Text(kSuccessCaption), platform::MB_ICONINFORMATION);
        } else {
            platform::ShowMessageBox(Text(kExportFailed), Text(kErrorCaption), platform::MB_ICONERROR);
        }
    }
    Log(1, "<= CFusewrightMPDlg::OnBtnExport()");
}

// Releases what the run of the program left behind. done() and the destructor both guard it with
// m_bDestroyed, so it runs once, and it needs the agent to be alive.
void CFusewrightMPDlg::OnDestroy() {
    Log(1, "=> CFusewrightMPDlg::OnDestroy()");
    m_pAgent->SetTempFilePath(C_CLString());  // the agent deletes the file it held
    // The program image a package configuration extracted into the private folder.
    if (m_pAgent->GetLoadFromConfigFileStatus() != 0 && platform::InPrivateTempDir(m_pAgent->GetFilePath())) {
        std::error_code ignored;
        std::filesystem::remove(std::string(m_pAgent->GetFilePath()), ignored);
    }
    // Deleted now and not left to the parent, so that no device event calls back into the window
    // after its clean-up. Qt takes a deleted child off its parent's list, so it is not deleted
    // twice.
    delete m_pDeviceEvents;
    m_pDeviceEvents = nullptr;
    Log(1, "<= CFusewrightMPDlg::OnDestroy()");
}

void CFusewrightMPDlg::CloseNow() {
    // Closed from the start-up: the window may not be shown yet, so the result is set directly.
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Cancel, the Escape key and the window's close button all end here, so this is the one place that
// can refuse to close. During an upgrade the request is dropped and has to be made again
// afterwards.
void CFusewrightMPDlg::done(int result) {
    if (m_bWorkerRunning.load()) {
        // A firmware upgrade cut short would leave the writer's firmware half-written; any other
        // run ends first and the window closes then.
        if (!m_bUpgrading.load()) {
            m_bCloseAfterWorker = true;
        }
        return;
    }
    if (m_bInitialised && !m_bDestroyed) {
        // Set before the call, so that neither a second done() nor the destructor repeats the
        // clean-up.
        m_bDestroyed = true;
        OnDestroy();
    }
    QDialog::done(result);
}

// Runs fn on the window's thread. From that thread it is called at once, as waiting there for an
// event of its own would never end. Without wait, fn may run after the caller has returned and
// must not refer to the caller's local variables; with wait, the caller must hold no lock that fn
// or the window's thread needs.
void CFusewrightMPDlg::CallOnUi(const std::function<void()>& fn, bool wait) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    const std::shared_ptr<CallDone> done = wait ? std::make_shared<CallDone>() : nullptr;
    auto* call = new WorkerCallEvent(fn, done);
    // Has to come before the post: from then on the event belongs to Qt and may already have been
    // run and deleted. TakeOver in eventFilter and event() is the receiving side.
    base::HandOff(call);
    QCoreApplication::postEvent(this, call);
    if (done) {
        done->Wait();
    }
}

bool CFusewrightMPDlg::event(QEvent* event) {
    // Needed here as well as in the filter, which is only installed at the first show.
    base::TakeOver(event);
    if (event->type() == kWorkerCallEvent) {
        static_cast<WorkerCallEvent*>(event)->Run();
        return true;
    }
    return QDialog::event(event);
}
