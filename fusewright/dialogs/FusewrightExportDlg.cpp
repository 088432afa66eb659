/*
 * Builds one mass-production program file from the agent's current settings and the files of the
 * program folder. Opening the dialog loads the agent's values and works out the paths of the work
 * files; the controls then change the agent directly or are read back on Export. An export checks
 * the settings, asks its questions and a target name, and then gathers the files in a package
 * folder, writes configuration and header, packs the folder and copies the result to the target.
 * The header object is shared by these steps: checksums are put into its slots as files are
 * gathered, so it has to be reset before each build and saved after the last slot is set.
 */
#include "fusewright/dialogs/FusewrightExportDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ProcessErrorText.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "fusewright/controls/ByteLengthValidator.h"
#include "fusewright/dialogs/FusewrightExportAdvanceDlg.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/Module.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"
#include "platform/qt/PathField.h"

using engine::PackageFirmware;
using fusewright::Log;
using fusewright::WithId;

namespace {

namespace fs = std::filesystem;

// The files of the mass-production program that the package carries in its root folder, named
// as the build installs them on this platform: its user guide and the libraries it loads first,
// the program itself last (it is copied after everything else).
constexpr const char* kProgramFiles[] = {
    "FusewrightMP_User's_Guide.pdf",
    "libCryptwell.so",
    "libCrashRpt.so",
    "libIdeprobe.so",
    "libQuorvUsbLib.so",
    "libQuorvUsbLibEx.so",
    "libElevrun.so",
};
constexpr char kMassProductionProgram[] = "FusewrightMP";

constexpr char kDeviceInfoFolder[] = "DeviceInfo";
constexpr char kFirmwareFolder[] = "Firmware";
constexpr char kProgramIniName[] = "DeviceInfo/Fusewright.ini";
constexpr char kLanguageFileName[] = "DeviceInfo/Language.ini";

constexpr char kErrorCaption[] = "Error";
constexpr char kPackFailCaption[] = "Pack Fail";

// Adds a slash only where one is missing: "/a" and "/a/" both give "/a/x" for the name "x". An
// empty folder gives the bare name, a relative path.
C_CLString Joined(const C_CLString& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return C_CLString(folder + name);
    return C_CLString(folder + "/" + name);
}

bool FileThere(const C_CLString& path) {
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

// A path relative to the program folder that lands in the package's root, DeviceInfo or Firmware
// folder under a plain name; anything else (another folder, "..", an absolute path) has no place
// in the package.
bool FitsPackage(const C_CLString& relativePath) {
    // "Firmware/a.bin" splits into "Firmware" and "a.bin" and fits, and so does a bare "a.bin".
    // "Firmware/x/a.bin" fails because the name still holds a slash, and "../a.bin" because ".."
    // is not one of the known folders. Letter case counts in the folder names.
    const std::string path = foundation::ToNativePath(relativePath.c_str());
    if (path.empty() || path.front() == '/')
        return false;
    const size_t slash = path.find('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    return folder.empty() || folder == kDeviceInfoFolder || folder == kFirmwareFolder;
}

// One text value put into a message; the message holds it whole, however long the path.
std::string Formatted(const char* format, const char* value) {
    // The first call writes nothing and returns the length needed. The second gets one byte more
    // than the text's size, for the terminating zero that the string already has room for. A
    // format error gives an empty text.
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

}  // namespace

namespace fusewright {

// Gives 16 hex digits for eight bytes, taken low byte first from data[2] and data[3]. When data[4]
// is below 8, the leading bytes are replaced by FF. With a count of 6, data[2] = 0x44332211 and
// data[3] = 0x88776655, the text is FFFF334455667788.
C_CLString UniqueIDSerialText(const C_FusewrightAgent::UniqueIDData& data) {
    const uint32_t count = data[4];
    std::string text;
    for (uint32_t p = 0; p < 8; ++p) {
        // The count is capped at 8 because the subtraction is unsigned: 8 - 9 would wrap to a huge
        // number and turn every byte into FF.
        const uint32_t byte =
            p < 8 - (count > 8 ? 8 : count) ? 0xFF : (data[2 + p / 4] >> (8 * (p % 4))) & 0xFF;
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return C_CLString(text);
}

}  // namespace fusewright

CFusewrightExportDlg::CFusewrightExportDlg(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                           C_WriterProcess* writerProcess, QWidget* parent)
    : QDialog(parent), m_pAgent(agent), m_pCommon(common), m_pWriterProcess(writerProcess) {
    setObjectName(QStringLiteral("IDD_160"));
    setWindowTitle(QStringLiteral("Export to Mass Production"));
    setModal(true);
    // By default a dialog opened from here runs its own event loop and blocks until it is closed.
    m_RunModal = [](QDialog& dialog) { return dialog.exec(); };

    auto* languages = new QGroupBox(QStringLiteral("Language"), this);
    m_pEnglish = WithId(new QRadioButton(QStringLiteral("English"), languages), 1143);
    m_pTraditionalChinese = WithId(new QRadioButton(QStringLiteral("Traditional Chinese"), languages), 1144);
    m_pSimplifiedChinese = WithId(new QRadioButton(QStringLiteral("Simplified Chinese"), languages), 1145);
    auto* languageLayout = new QVBoxLayout(languages);
    // Each button as wide as its text, however wide the path-sized name field makes the column.
    for (QRadioButton* button : {m_pEnglish, m_pTraditionalChinese, m_pSimplifiedChinese})
        languageLayout->addWidget(button, 0, Qt::AlignLeft);
    // The clicked signal comes from the user and not from setChecked(), so preselecting a button
    // in OnInitDialog does not write to the agent.
    connect(m_pEnglish, &QRadioButton::clicked, this, [this] { OnRadioEnglish(); });
    connect(m_pTraditionalChinese, &QRadioButton::clicked, this, [this] { OnRadioTraditionalChinese(); });
    connect(m_pSimplifiedChinese, &QRadioButton::clicked, this, [this] { OnRadioSimplifiedChinese(); });

    m_pTitle = WithId(new QLineEdit(this), 1045);
    m_pTitle->setValidator(new fusewright::ByteLengthValidator(kTitleBytes, m_pTitle));
    platform::qt::WidenForPaths(m_pTitle);  // the name of the exported program file
    m_pTopSideMark = WithId(new QLineEdit(this), 1044);
    m_pTopSideMark->setValidator(new fusewright::ByteLengthValidator(kTopSideMarkBytes, m_pTopSideMark));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Export Tool Name:"), m_pTitle);
    form->addRow(QStringLiteral("Top Side Mark:"), m_pTopSideMark);

    m_pLogo = WithId(new QLabel(this), 1148);
    m_pLogo->setFixedSize(kLogoSize, kLogoSize);
    m_pLogo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its mouse events are caught in eventFilter.
    m_pLogo->installEventFilter(this);

    auto* advance = WithId(new QPushButton(QStringLiteral("Advance"), this), 1082);
    connect(advance, &QPushButton::clicked, this, [this] { OnBtnAdvance(); });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportButton =
        WithId(buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole), 1);
    exportButton->setDefault(true);
    WithId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    // Export is wired to OnBtnExportPackage, which calls accept() itself once the file has been
    // written. Any other outcome leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnBtnExportPackage(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(languages);
    left->addLayout(form);
    top->addLayout(left);
    top->addWidget(m_pLogo, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(advance);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
}

CFusewrightExportDlg::~CFusewrightExportDlg() = default;

// Derives the language from the locale variables: "zh_TW.UTF-8" gives Traditional Chinese, "zh_CN"
// or a plain "zh" Simplified Chinese, and "de_DE", "C" or no setting English.
uint32_t CFusewrightExportDlg::GetUserDefaultUILanguage() {
    std::string locale;
    // The order is that of POSIX: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable
    // that is set but empty counts as unset, and the search goes on.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    if (locale.size() < 2 || !base::EqualNoCase(locale.substr(0, 2), "zh"))
        return kLanguageEnglish;
    // In "zh_HK.UTF-8" the region is the two characters after the underscore, "HK". The length
    // test keeps substr within the text for short values such as "zh_", which then count as having
    // no region.
    const std::string region = locale.size() >= 5 && locale[2] == '_' ? locale.substr(3, 2) : std::string();
    for (const char* traditional : {"TW", "HK", "MO"}) {
        if (base::EqualNoCase(region, traditional))
            return kLanguageTraditionalChinese;
    }
    return kLanguageSimplifiedChinese;
}

void CFusewrightExportDlg::showEvent(QShowEvent* event) {
    // Values are loaded at the first show only. Showing the dialog again keeps the user's entries,
    // and a restore by the window system does not reload either.
    if (!event->spontaneous() && !m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

bool CFusewrightExportDlg::eventFilter(QObject* watched, QEvent* event) {
    // The button's release counts as the click. Returning true below ends the event there, while
    // other events and other objects get the normal handling.
    if (watched == m_pLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnClickLogo();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Has to run before an export, because the work paths, the program folder and the body information
// that the export uses are set here.
void CFusewrightExportDlg::OnInitDialog() {
    Log(2, "=> CFusewrightExportDlg::OnInitDialog()");
    m_bInitialised = true;
    // Kept for the export, which warns when the chosen Chinese variant differs from that of the
    // user's system.
    m_dwUserLanguage = GetUserDefaultUILanguage();
    m_pBodyInfo = m_pAgent->GetBodyInfo();
    m_Header.Init();

    // A language ID that is neither Chinese variant shows as English. The agent's own value stays
    // unchanged until a button is clicked.
    switch (m_pAgent->GetLanguageID()) {
        case kLanguageTraditionalChinese:
            m_pTraditionalChinese->setChecked(true);
            break;
        case kLanguageSimplifiedChinese:
            m_pSimplifiedChinese->setChecked(true);
            break;
        default:
            m_pEnglish->setChecked(true);
            break;
    }
    m_strTitle = m_pAgent->GetFusewrightMPTitleName();
    m_strTopSideMark = m_pAgent->GetTopSideMatk();

    const C_CLString temp = m_pCommon->GetTemplatePath();
    // The names are appended directly, so any separator has to come from the template path itself.
    // Without a template path the package folder stays empty, and BuildPackage stops on that
    // before it touches a file.
    m_strPackageFolder = temp.empty() ? C_CLString() : C_CLString(temp + kPackageName);
    m_strPackageDeviceInfoFolder = Joined(m_strPackageFolder, kDeviceInfoFolder);
    m_strPackageFirmwareFolder = Joined(m_strPackageFolder, kFirmwareFolder);
    m_strArchivePath = temp.empty() ? C_CLString() : C_CLString(temp + engine::kPackageArchiveName);
    m_strProgramPath = temp.empty() ? C_CLString() : C_CLString(temp + engine::kPackageProgramName);

    const C_CLString logo = m_pAgent->GetFusewrightMPLogoFilePath();
    // A logo path whose file has gone is treated like no logo, and the program's icon takes its
    // place.
    if (FileThere(logo))
        SetLogoImage(logo, kLogoSize, kLogoSize);
    else
        ShowProgramIcon();

    m_strProgramFolder = C_CLString(platform::ProgramFolder());
    m_pTitle->setText(QString::fromStdString(m_strTitle));
    m_pTopSideMark->setText(QString::fromStdString(m_strTopSideMark));
    Log(2, "<= CFusewrightExportDlg::OnInitDialog(), PackageFolder = %s", m_strPackageFolder.c_str());
}

void CFusewrightExportDlg::ShowProgramIcon() {
    // The application may have no window icon set; the style's computer icon then stands in, so
    // the logo area still has something to click.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    const QImage image = m_pCommon->ConvertIconToBitmap(
        icon.pixmap(kLogoSize, kLogoSize).toImage(), kLogoSize, kLogoSize, palette().color(QPalette::Button));
    m_pLogo->setPixmap(QPixmap::fromImage(image));
    m_pLogo->setFixedSize(kLogoSize, kLogoSize);
}

void CFusewrightExportDlg::OnRadioEnglish() {
    // The choice goes to the agent at once, and Cancel does not take it back. This holds for all
    // the language buttons.
    m_pAgent->SetLanguageID(kLanguageEnglish);
}

void CFusewrightExportDlg::OnRadioTraditionalChinese() {
    m_pAgent->SetLanguageID(kLanguageTraditionalChinese);
}

void CFusewrightExportDlg::OnRadioSimplifiedChinese() {
    m_pAgent->SetLanguageID(kLanguageSimplifiedChinese);
}

void CFusewrightExportDlg::OnClickLogo() {
    Log(2, "=> CFusewrightExportDlg::OnClickLogo()");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.filter = "BMP Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|ICO Files (*.ico)|*.ico||";
    // A cancelled dialog gives no path, and the logo shown and the agent's logo path both stay as
    // they are.
    if (const std::optional<std::string> path = platform::ShowFileDialog(request); path && !path->empty()) {
        SetLogoImage(C_CLString(*path), kLogoSize, kLogoSize);
        // CollectPackageFiles later asks the agent for this path to copy the logo into the
        // package.
        m_pAgent->SetFusewrightMPLogoFilePath(C_CLString(*path));
    }
    Log(2, "<= CFusewrightExportDlg::OnClickLogo()");
}

// The file extension, in any letter case, decides how the picture is shown. An image that cannot
// be read, or one with another extension, leaves the current picture in place.
void CFusewrightExportDlg::SetLogoImage(const C_CLString& path, int width, int height) {
    Log(2, "=> CFusewrightExportDlg::SetLogoImage(), path = %s, width = %d, height = %d", path.c_str(), width,
        height);
    const std::string extension = foundation::GetFileExtension(path);
    const QImage image(QString::fromStdString(foundation::ToNativePath(path.c_str())));
    if (image.isNull()) {
        Log(2, "**** The logo %s cannot be read. ****", path.c_str());
    } else if (base::EqualNoCase(extension, "bmp")) {
        // A bitmap is stretched to the given size without regard to its proportions: 200 by 100
        // pixels become a square when width and height are equal.
        m_pLogo->setPixmap(
            QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    } else if (base::EqualNoCase(extension, "png")) {
        // A PNG keeps its own pixel size; just the label is fixed to the given size.
        m_pLogo->setPixmap(QPixmap::fromImage(image));
        m_pLogo->setFixedSize(width, height);
    } else if (base::EqualNoCase(extension, "ico")) {
        m_pLogo->setPixmap(QPixmap::fromImage(
            m_pCommon->ConvertIconToBitmap(image, width, height, palette().color(QPalette::Button))));
        m_pLogo->setFixedSize(width, height);
    }
    Log(2, "<= CFusewrightExportDlg::SetLogoImage()");
}

void CFusewrightExportDlg::OnBtnAdvance() {
    Log(2, "=> CFusewrightExportDlg::OnBtnAdvance()");
    CFusewrightExportAdvanceDlg dialog(m_pAgent, this);
    // The result is not needed, since the advance dialog writes its values into the agent itself
    // when Set succeeds.
    m_RunModal(dialog);
    Log(2, "<= CFusewrightExportDlg::OnBtnAdvance()");
}

// Returns an empty path when the user cancels, which the caller takes as giving up the export
// without a message.
C_CLString CFusewrightExportDlg::BrowseOutputFile(const C_CLString& proposedName) {
    Log(2, "=> CFusewrightExportDlg::BrowseOutputFile(), proposedName = %s", proposedName.c_str());
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.fileName = proposedName;
    request.filter = "FusewrightMP Export Files (*.exe)|*.exe||";
    request.defaultExtension = "exe";
    const std::optional<std::string> path = platform::ShowFileDialog(request);
    const C_CLString chosen(path ? *path : std::string());
    Log(2, "<= CFusewrightExportDlg::BrowseOutputFile(), path = %s", chosen.c_str());
    return chosen;
}

// Copies the edits into the members, not into the agent; the agent gets them in BuildPackage, once
// the files have been gathered.
void CFusewrightExportDlg::UpdateData() {
    m_strTitle = C_CLString(m_pTitle->text().toStdString());
    m_strTopSideMark = C_CLString(m_pTopSideMark->text().toStdString());
}

uint32_t CFusewrightExportDlg::SumOf(const C_CLString& path) {
    // Starts at 0 because the result of the checksum call is not looked at, and the sum must have
    // a defined value even if the call does not set it.
    uint32_t sum = 0;
    m_pCommon->GetCheckSumByteBase(path, &sum);
    return sum;
}

// A source that does not exist counts as success, so optional files can be passed without a test.
// False means that an existing file could not be copied.
bool CFusewrightExportDlg::CopyIntoPackage(const C_CLString& source, const C_CLString& target,
                                           C_CLString* failedFile) {
    if (!FileThere(source))
        return true;
    // With an error_code, copy_file reports file system errors through it and does not throw.
    std::error_code error;
    fs::copy_file(foundation::ToNativePath(source.c_str()), foundation::ToNativePath(target.c_str()),
                  fs::copy_options::overwrite_existing, error);
    if (error) {
        Log(2, "**** Copy %s to %s fail: %s ****", source.c_str(), target.c_str(), error.message().c_str());
        // The first failure is kept and later ones do not overwrite it, so the message names the
        // file where the trouble began. Callers that do not need the name may pass null.
        if (failedFile != nullptr && failedFile->empty())
            *failedFile = source;
        return false;
    }
    return true;
}

// Fills a fresh package folder and records the checksums of its files in the header. A failed copy
// does not stop the rest; it makes the result 0, and failedFile names the first one. The
// configuration and the header itself are added later by BuildPackage.
int CFusewrightExportDlg::CollectPackageFiles(C_CLString* failedFile) {
    Log(2, "=> CFusewrightExportDlg::CollectPackageFiles()");
    bool copied = true;
    const auto copy = [&](const C_CLString& source, const C_CLString& target) {
        // The copy stands before "&& copied" on purpose: the other way round, the first failure
        // would skip the remaining copies.
        copied = CopyIntoPackage(source, target, failedFile) && copied;
    };
    const C_CLString shortName = C_MassProductionPackageHeader::BodyShortName(m_pAgent->GetBodyName());

    // Files left over from an earlier export would otherwise be packed again, as the whole folder
    // goes into the archive.
    m_pCommon->DeleteFolder(m_strPackageFolder);
    // The package folder has to come first, because create_directory makes one level and needs the
    // parent to exist.
    for (const C_CLString& folder :
         {m_strPackageFolder, m_strPackageDeviceInfoFolder, m_strPackageFirmwareFolder}) {
        std::error_code error;
        fs::create_directory(foundation::ToNativePath(folder.c_str()), error);
    }

    for (const char* name : kProgramFiles)
        copy(Joined(m_strProgramFolder, name), Joined(m_strPackageFolder, name));

    const C_CLString logo = m_pAgent->GetFusewrightMPLogoFilePath();
    const C_CLString logoName = m_pAgent->GetFusewrightMPLogoFileName();
    if (FileThere(logo) && !logoName.empty())
        copy(logo, Joined(m_strPackageFolder, logoName));

    copy(Joined(m_strProgramFolder, kProgramIniName), Joined(m_strPackageFolder, kProgramIniName));

    // Without a short name there is no device file to look for; the path would end in "/.dev".
    if (!shortName.empty()) {
        const C_CLString body =
            Joined(m_strProgramFolder, std::string(kDeviceInfoFolder) + "/" + shortName + ".dev");
        // The sum is taken from the source in the program folder, not from the copy.
        m_Header.SetSlot(C_MassProductionPackageHeader::kBodyFileSlot, SumOf(body));
        copy(body, Joined(m_strPackageDeviceInfoFolder, shortName + ".dev"));
    }

    copy(Joined(m_strProgramFolder, kLanguageFileName), Joined(m_strPackageFolder, kLanguageFileName));

    // The application-header template: where the program INI file names it when that is one of the
    // package's folders (the mass-production program reads it from there), else in the Firmware
    // folder.
    const C_CLString appHeader = m_pAgent->GetAppHeaderFilePath();
    if (!appHeader.empty()) {
        m_Header.SetSlot(C_MassProductionPackageHeader::kAppHeaderSlot, SumOf(appHeader));
        const std::string native = foundation::ToNativePath(appHeader.c_str());
        const std::string programFolder = foundation::ToNativePath(m_strProgramFolder.c_str());
        // Searching with rfind from position 0 tests whether the path starts with the program
        // folder. With "/opt/fw/" as that folder, "/opt/fw/DeviceInfo/h.bin" leaves
        // "DeviceInfo/h.bin", which fits the package. A file elsewhere leaves an empty text and
        // goes into the Firmware folder under its plain name.
        const C_CLString relative(native.rfind(programFolder, 0) == 0 ? native.substr(programFolder.size())
                                                                      : std::string());
        if (FitsPackage(relative))
            copy(appHeader, Joined(m_strPackageFolder, relative));
        else
            copy(appHeader, Joined(m_strPackageFirmwareFolder, foundation::GetFileNameFromPath(appHeader)));
    }

    struct RelativeFile {
        C_CLString path;
        uint32_t slot;
    };
    const RelativeFile relativeFiles[] = {
        {m_pAgent->GetDFURootFirmwareFilePath(), C_MassProductionPackageHeader::kDFURootFirmwareSlot},
        {m_pAgent->GetBootHeaderFilePath(), C_MassProductionPackageHeader::kBootHeaderSlot},
        {m_pAgent->GetBootLoaderFilePath(), C_MassProductionPackageHeader::kBootLoaderSlot},
    };
    // These paths are relative to the program folder, unlike that of the application header, and
    // keep their relative place in the package. One that does not fit is logged and not copied,
    // though its slot is still set; this does not make the export fail.
    for (const RelativeFile& file : relativeFiles) {
        if (file.path.empty())
            continue;
        const C_CLString source = Joined(m_strProgramFolder, file.path);
        m_Header.SetSlot(file.slot, SumOf(source));
        if (FitsPackage(file.path))
            copy(source, Joined(m_strPackageFolder, foundation::ToNativePath(file.path.c_str())));
        else
            Log(2, "**** %s has no place in the package. ****", file.path.c_str());
    }

    const C_CLString firmwareFolder = Joined(m_strProgramFolder, kFirmwareFolder);
    // Finds, sums and copies one firmware part. A part without a file leaves its slot as it was
    // after the last reset of the header.
    const auto firmware = [&](PackageFirmware part) {
        const C_CLString path =
            C_MassProductionPackageHeader::FindFirmwareFile(part, firmwareFolder, *m_pAgent, m_pBodyInfo);
        if (path.empty())
            return;
        m_Header.SetSlot(C_MassProductionPackageHeader::FirmwareSlot(part), SumOf(path));
        copy(path, Joined(m_strPackageFirmwareFolder, foundation::GetFileNameFromPath(path)));
    };
    // Walks the enum by number, so the parts from Main to ConfigData0 must keep consecutive
    // values. ConfigData1 is left out because a block information file can replace it.
    for (int i = static_cast<int>(PackageFirmware::Main); i <= static_cast<int>(PackageFirmware::ConfigData0);
         ++i)
        firmware(static_cast<PackageFirmware>(i));

    const C_CLString blockInfo = m_pAgent->GetBlockInformationFilePath();
    // A block information file takes the place of ConfigData1: it uses the same slot, is copied
    // under a fixed name whatever its own, and sets a flag in the header. If it is missing,
    // ConfigData1 is looked up like the other parts.
    if (FileThere(blockInfo)) {
        m_Header.SetSlot(C_MassProductionPackageHeader::FirmwareSlot(PackageFirmware::ConfigData1),
                         SumOf(blockInfo));
        copy(blockInfo, Joined(m_strPackageFirmwareFolder, engine::kPackageInformationBlockFileName));
        m_Header.SetInformationBlock(true);
    } else {
        firmware(PackageFirmware::ConfigData1);
    }
    for (int i = static_cast<int>(PackageFirmware::ConfigData2);
         i <= static_cast<int>(PackageFirmware::ConfigData4); ++i)
        firmware(static_cast<PackageFirmware>(i));

    copy(Joined(m_strProgramFolder, kMassProductionProgram),
         Joined(m_strPackageFolder, kMassProductionProgram));

    const int i32RetVal = copied ? 1 : 0;
    Log(2, "<= CFusewrightExportDlg::CollectPackageFiles(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Returns 0 on success, otherwise a process error code. Without a writer process it returns the
// write-failed code, so the caller can report both cases in the same way.
uint32_t CFusewrightExportDlg::SavePackageConfiguration(const C_CLString& path) {
    Log(2, "=> CFusewrightExportDlg::SavePackageConfiguration(), path = %s", path.c_str());
    const uint32_t dwRetVal =
        m_pWriterProcess != nullptr
            ? m_pWriterProcess->SaveWriterConfiguration(path, static_cast<int32_t>(kPackageConfigurationType))
            : engine::kProcessConfigurationWriteFailed;
    Log(2, "<= CFusewrightExportDlg::SavePackageConfiguration(), dwRetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}

// Runs after success as well as after failure, possibly before the archive or program exists. The
// result of unlink is therefore ignored.
void CFusewrightExportDlg::DeleteWorkFiles() {
    m_pCommon->DeleteFolder(m_strPackageFolder);
    for (const C_CLString& path : {m_strArchivePath, m_strProgramPath}) {
        if (!path.empty())
            ::unlink(foundation::ToNativePath(path.c_str()).c_str());
    }
}

// Turns the package folder into the finished file at outputPath and returns true once that file is
// committed. The order is fixed: the configuration needs the agent's final values, the header
// needs the configuration's checksum, and the archive needs the header in the folder.
bool CFusewrightExportDlg::BuildPackage(const C_CLString& outputPath) {
    // Shows the message first and then removes the work files. It returns false so that a step can
    // report and leave in one statement.
    const auto fail = [this](const std::string& text) {
        platform::ShowMessageBox(text, kPackFailCaption, platform::MB_ICONERROR);
        DeleteWorkFiles();
        return false;
    };
    if (m_strPackageFolder.empty())
        return fail("Pack data fail1.");

    C_CLString failedFile;
    if (CollectPackageFiles(&failedFile) == 0)
        return fail(Formatted("Copy \"%s\" into the package failed.", failedFile.c_str()));

    // These values have to be in the agent before the configuration is saved. They stay there
    // afterwards, even if a later step fails.
    m_pAgent->SetDeviceWriterID(C_CLString());
    m_pAgent->SetFusewrightMPTitleName(m_strTitle);
    m_pAgent->SetTopSideMark(m_strTopSideMark);

    const C_CLString configuration = Joined(m_strPackageFolder, engine::kPackageConfigurationFileName);
    if (const uint32_t result = SavePackageConfiguration(configuration); result != 0) {
        // Neither archive nor program has been made yet in this run, so removing the folder is
        // enough. The message text comes from the process error code, which is why the fail helper
        // is not used.
        m_pCommon->DeleteFolder(m_strPackageFolder);
        if (m_UpdateInfo)
            m_UpdateInfo();
        platform::ShowMessageBox(C_ProcessErrorText().GetProcessErrorString(result), kErrorCaption,
                                 platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The configuration can be summed only now that it is written, so this slot is filled after
    // those set in CollectPackageFiles.
    m_Header.SetSlot(C_MassProductionPackageHeader::kConfigurationSlot, SumOf(configuration));

    const C_CLString headerPath = Joined(m_strPackageFolder, engine::kPackageHeaderFileName);
    // The result is kept and tested after the callback, so that m_UpdateInfo also runs when the
    // header could not be written.
    const bool headerSaved = m_Header.Save(headerPath);
    if (m_UpdateInfo)
        m_UpdateInfo();
    if (!headerSaved)
        return fail(Formatted("Fail to write the package header \"%s\".", headerPath.c_str()));

    // Packing takes two stages, folder to archive and archive to program file, each returning 0 on
    // failure. The second reads what the first wrote.
    if (m_pCommon->EncryptFolderTo7zFile(m_strPackageFolder, m_strArchivePath) == 0)
        return fail("Pack data fail1.");
    if (m_pCommon->Encrypt7zFileToExeFile(m_strArchivePath, m_strProgramPath) == 0)
        return fail("Pack data fail.");

    // The chosen file is replaced only by a complete copy (a new one is a program its user may run).
    const std::string output = foundation::ToNativePath(outputPath.c_str());
    platform::SaveOptions options;
    options.newFileMode = 0777;
    options.program = true;
    platform::SafeSave save(output, options);
    std::vector<uint8_t> package;
    // If the target could not be prepared, reading the package would be wasted work; the write
    // step below is left to report it.
    if (save.Ok() && platform::ReadBinaryFile(foundation::ToNativePath(m_strProgramPath.c_str()), package) !=
                         platform::ReadStatus::Ok) {
        Log(2, "**** Read the package %s fail ****", m_strProgramPath.c_str());
        return fail(Formatted("Copy the package to \"%s\" failed.", outputPath.c_str()));
    }
    // Commit is reached only after a complete write, so a failed write cannot replace an existing
    // file.
    if (!save.Write(package.data(), package.size()) || !save.Commit()) {
        Log(2, "**** Copy the package to %s fail: %s ****", output.c_str(),
            platform::SaveFailureText(output, save.Failure(), save.Error()).c_str());
        return fail(Formatted("Copy the package to \"%s\" failed.", outputPath.c_str()));
    }
    DeleteWorkFiles();
    return true;
}

// Checks the settings, asks what needs asking and starts the build. The checks form one chain, so
// a press shows at most one of their messages, and nothing is written while one of them fails.
void CFusewrightExportDlg::OnBtnExportPackage() {
    Log(2, "=> CFusewrightExportDlg::OnBtnExportPackage()");
    const bool noProgramFile = m_pAgent->GetFilePath().empty();
    // The low four bits hold the mode: 0x15 gives 5, which lies in the range 3 to 6 tested below.
    // Without body information the mode is 0 and the secure check does not apply.
    const uint32_t verifyMode = m_pBodyInfo != nullptr ? (m_pBodyInfo->GetScribe2VerifyMode() & 0x0F) : 0;
    const bool secureNeedsFile = verifyMode >= 3 && verifyMode <= 6;
    bool uniqueIDSet = false;
    bool exported = false;
    // Has to come before the checks, which test the top side mark, and before BuildPackage, which
    // stores the title.
    UpdateData();

    // Comes before the general test for a missing file, so that the user is pointed to the Secure
    // action when that is what needs the file.
    if (secureNeedsFile && m_pAgent->GetSecureAction() != 0 && noProgramFile) {
        platform::ShowMessageBox("Please select the download file or disable the Secure action.",
                                 kErrorCaption, platform::MB_ICONEXCLAMATION);
    } else if (noProgramFile && (m_pAgent->GetProgramAction() != 0 || m_pAgent->GetVerifyAction() != 0)) {
        platform::ShowMessageBox(
            "Please select the download file or disable the actions of Program and Verify.", kErrorCaption,
            platform::MB_ICONEXCLAMATION);
    } else if (m_strTopSideMark.empty()) {
        platform::ShowMessageBox("Please input the Top Side Marker name.", kErrorCaption,
                                 platform::MB_ICONEXCLAMATION);
    } else {
        bool goOn = true;
        const uint32_t language = m_pAgent->GetLanguageID();
        // Warns when the system runs in one Chinese variant and another non-English language is
        // chosen, for example a Simplified Chinese system with Traditional Chinese picked. Users
        // of an English system and exports in English get no question.
        if ((m_dwUserLanguage == kLanguageTraditionalChinese ||
             m_dwUserLanguage == kLanguageSimplifiedChinese) &&
            language != kLanguageEnglish && language != m_dwUserLanguage) {
            const char* text =
                language == kLanguageTraditionalChinese
                    ? "The output executable file could be shown garbled texts if it runs in the operation system "
                      "of Simplified Chinese language.\n Do you want to continue?"
                : language == kLanguageSimplifiedChinese
                    ? "The output executable file could be shown garbled texts if it runs in the operation system "
                      "of Traditional Chinese language.\n Do you want to continue?"
                    : "The output executable file could be shown garbled texts.\n Do you want to continue?";
            goOn = fusewright::ProgramMessage(text, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                   platform::IDYES;
        }
        if (goOn) {
            // The dialog stays open after a failed export, so slots and flags of that attempt have
            // to be cleared before the next one.
            m_Header.Init();
            // The question stands last in the condition, so it appears only when the agent has a
            // unique ID, no serial number action is set and online mode is off.
            if (m_pAgent->GetUniqueIDFlag() != 0 && m_pAgent->GetSerialNumberAction() == 0 &&
                m_pAgent->GetOnlineModeEnable() == 0 &&
                fusewright::ProgramMessage(
                    "The binary file supports the Unique ID feature. Do you want to enable "
                    "it?\n(If enable it, the Fusewright only programs once.)",
                    platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
                C_FusewrightAgent::UniqueIDData data;
                m_pAgent->GetUniqueIDData(data);
                TextList serials;
                // The unique ID becomes the single entry of the serial number list.
                serials.Add(fusewright::UniqueIDSerialText(data));
                m_pAgent->SetSerialNumber(8, 0, data[1], 8, 0, serials, 1, 0);
                uniqueIDSet = true;
            }
            char proposed[256];
            // With the mark "ABC" and the checksum 0x1A2B, the part in brackets is "ABC_00001A2B".
            // A name too long for the buffer would be cut, not overflow it.
            std::snprintf(proposed, sizeof proposed, "%s(%s_%08X).exe", kPackageName,
                          m_strTopSideMark.c_str(), m_pAgent->GetBinFileCheckSum());
            const C_CLString output = BrowseOutputFile(C_CLString(proposed));
            // An empty path skips the build, so cancelling the file dialog changes no file.
            if (!output.empty() && BuildPackage(output)) {
                platform::ShowMessageBox(Formatted("Pack data to \"%s\" success.", output.c_str()),
                                         "Pack Success", platform::MB_ICONINFORMATION);
                exported = true;
            }
        }
    }
    // Undoes the temporary serial number setting after success, failure or a cancelled file
    // dialog. The action was 0 before, since otherwise the question would not have been asked.
    if (uniqueIDSet)
        m_pAgent->SetSerialNumberAction(0);
    Log(2, "<= CFusewrightExportDlg::OnBtnExportPackage(), bExported = %d", exported ? 1 : 0);
    if (exported)
        accept();
}

void CFusewrightExportDlg::OnCancel() {
    Log(2, "=> CFusewrightExportDlg::OnCancel()");
    // Language, logo and advance settings are already in the agent and stay. Changes to the title
    // and the mark since the last build attempt are dropped.
    QDialog::reject();
    Log(2, "<= CFusewrightExportDlg::OnCancel()");
}
