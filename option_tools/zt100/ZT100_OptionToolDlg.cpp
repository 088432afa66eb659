/*
 * Runs the option tool's main window. Each command takes all controls into a Values, turns that
 * into a block or updates it from a file, and puts the Values back into the controls. The body
 * combo box and the tabs show the same index, which SelectBody keeps equal, and that index also
 * selects the entry in pages_ and in the body tables. The constructor fills the controls with
 * defaults before it reads the settings, and reject writes the settings on the way out.
 */
#include "option_tools/zt100/ZT100_OptionToolDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "option_tools/common/DialogParts.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/ToolFrame.h"
#include "option_tools/zt100/ZT100AWnd.h"
#include "option_tools/zt100/ZT100BWnd.h"
#include "option_tools/zt100/ZT100CWnd.h"
#include "option_tools/zt100/ZT100DWnd.h"
#include "option_tools/zt100/ZT100FWnd.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/UiService.h"

namespace {

using optiontools::RadioGroup;
using optiontools::ResourceName;

constexpr const char* kProgramName = "ZT100_OptionTool";
// Each filter is a list of label and pattern pairs separated by bars, with a double bar at the
// end.
constexpr const char* kBinFilter = "Bin Files (*.Bin)|*.Bin|All Files (*.*)|*.*||";
// The images' default extension, spelled as their filter spells it; the dialogs take a file of the
// name with it in any letter case.
constexpr const char* kBinExtension = "Bin";
constexpr const char* kOptFilter = "opt Files (*.opt)|*.opt|All Files (*.*)|*.*||";

}  // namespace

std::string CZT100_OptionToolDlg::SettingsPath() {
    return platform::ProgramFolder() + "ZT100Option.ini";
}

CZT100_OptionToolDlg::CZT100_OptionToolDlg(QWidget* parent)
    : QDialog(parent),
      body_(new QComboBox(this)),
      tabs_(new QTabWidget(this)),
      source_(optiontools::MakeEdit(this, 1003, false)),
      option_(optiontools::MakeEdit(this, 1009, false)) {
    setObjectName(ResourceName(102));
    QPushButton* exitButton = optiontools::SetUpToolDialog(
        *this, {"ZT100_Option Tool -- V 1.0.0.10", kProgramName, "About ZT100_OptionTool(&A)...",
                "About ZT100_OptionTool", "ZT100_OptionTool Version 1.0.0.10", 2});
    body_->setObjectName(ResourceName(1013));
    tabs_->setObjectName(ResourceName(1193));

    auto* common = new QGroupBox(QStringLiteral("Common Option Setting"), this);
    common->setObjectName(ResourceName(1002));
    auto* commonLayout = new QVBoxLayout(common);
    // A group that is not shown still exists and holds a value, so TakeValues and PutValues treat
    // it like the visible ones.
    auto add = [&](const char* label, std::vector<optiontools::RadioButtonSpec> buttons, bool shown) {
        auto* group = new RadioGroup(common, label, std::move(buttons));
        commonLayout->addWidget(group);
        group->setVisible(shown);
        return group;
    };
    // The four hidden groups get 0 from DefaultValues, and ReadBlock leaves their values alone, so
    // reading a file does not change what is later written for them.
    systemProtection_ = add("System Protection :", {{1007, "0 : Disable"}, {1008, "1: Enable"}}, false);
    resetPin_ = add("Reset Pin :",
                    {{1005, "0 : Reset pin won't go low, when reset happens."},
                     {1006, "1 : Reset pin low for 2 cpu clock long.(If $47F0.6=1)"}},
                    false);
    cpuSys_ = add(
        "CPU / SYS :",
        {{1011, "0 : System Reset (reset all registers)"}, {1012, "1 : CPU Reset (reset only cpu)"}}, false);
    illegalReset_ = add("Illegal address reset :", {{1014, "0 : Disable"}, {1015, "1 : Enable"}}, false);
    select32k_ = add("32K Select", {{1024, "0 : X'tal"}, {1025, "1 : R32K"}}, true);
    watchdog_ = add("Watchdog", {{1027, "0 : Disable"}, {1028, "1 : Enable"}}, true);
    lvr_ = add("LVR", {{1030, "0 : Disable"}, {1018, "1 : Enable"}}, true);
    // Counts the other way round from Watchdog and LVR: here 0 enables, and 0 is also the default.
    security_ = add("Security", {{1032, "0 : Enable"}, {1033, "1 : Disable"}}, true);

    // The order must match kBodyNames and kBodyCodes, since the body index selects from all three.
    // ZT100B and ZT100E get separate windows of the same class, so each keeps its own choices.
    pages_ = {new CZT100AWnd(tabs_), new CZT100BWnd(tabs_), new CZT100CWnd(tabs_),
              new CZT100DWnd(tabs_), new CZT100BWnd(tabs_), new CZT100FWnd(tabs_)};
    for (int body = 0; body < zt100::kBodyCount; ++body) {
        body_->addItem(QString::fromLatin1(zt100::kBodyNames[body]));
        tabs_->addTab(pages_[static_cast<size_t>(body)], QString::fromLatin1(zt100::kBodyNames[body]));
    }
    // Connected only after the items and tabs are in place, because adding the first of them
    // already changes the current index. From here on, a change in either control moves the other
    // through SelectBody.
    connect(body_, &QComboBox::currentIndexChanged, this, [this](int index) { SelectBody(index); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { SelectBody(index); });

    auto* layout = new QVBoxLayout(this);
    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("Body File Name :"), this), 0, 0);
    files->addWidget(body_, 0, 1);
    files->addWidget(new QLabel(QStringLiteral("Source File Name :"), this), 1, 0);
    files->addWidget(source_, 1, 1);
    QPushButton* browseSource = optiontools::MakeButton(this, 1004, "...");
    files->addWidget(browseSource, 1, 2);
    files->addWidget(new QLabel(QStringLiteral("Option File Name :"), this), 2, 0);
    files->addWidget(option_, 2, 1);
    QPushButton* browseOption = optiontools::MakeButton(this, 1010, "...");
    files->addWidget(browseOption, 2, 2);
    layout->addLayout(files);
    auto* getRow = new QHBoxLayout;
    QPushButton* getBin = optiontools::MakeButton(this, 1222, "Get Option From Bin File");
    QPushButton* getOption = optiontools::MakeButton(this, 1219, "Get Option From Option File");
    getRow->addWidget(getBin);
    getRow->addWidget(getOption);
    layout->addLayout(getRow);
    // The common options beside the body's pages: stacked, they made the window taller than a
    // small screen.
    auto* options = new QHBoxLayout;
    // The stretch factors give extra width to the tabs, and the top alignment keeps the common box
    // at its own height beside a taller page.
    options->addWidget(common, 0, Qt::AlignTop);
    options->addWidget(tabs_, 1);
    layout->addLayout(options);
    auto* saveRow = new QHBoxLayout;
    QPushButton* saveOption = optiontools::MakeButton(this, 1016, "Save Option to Option File");
    QPushButton* saveBinary = optiontools::MakeButton(this, 1225, "Save Option To Binary File");
    QPushButton* saveNew = optiontools::MakeButton(this, 1017, "Save Option To New Binary File");
    saveRow->addWidget(saveOption);
    saveRow->addWidget(saveBinary);
    saveRow->addWidget(saveNew);
    saveRow->addWidget(exitButton);
    layout->addLayout(saveRow);

    connect(browseSource, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseOption, &QPushButton::clicked, this, [this] { OnBrowseOption(); });
    connect(saveOption, &QPushButton::clicked, this, [this] { OnSaveOptionFile(); });
    connect(getOption, &QPushButton::clicked, this, [this] { OnGetFromOptionFile(); });
    connect(getBin, &QPushButton::clicked, this, [this] { OnGetFromBinFile(); });
    connect(saveBinary, &QPushButton::clicked, this, [this] { OnSaveToBinaryFile(); });
    connect(saveNew, &QPushButton::clicked, this, [this] { OnSaveToNewBinaryFile(); });

    // The defaults must come first: PutValues selects body 0 and would otherwise overwrite the
    // body restored by ReadSettings.
    PutValues(zt100::DefaultValues());
    ReadSettings();
}

// Setting an index raises the change signal, which calls this method again. The comparisons end
// that: choosing tab 3 sets the combo box to 3, and the nested call finds both equal and does
// nothing. An index outside 0 to 5, such as Qt's -1 for no selection, is ignored.
void CZT100_OptionToolDlg::SelectBody(int body) {
    if (body < 0 || body >= zt100::kBodyCount) {
        return;
    }
    if (body_->currentIndex() != body) {
        body_->setCurrentIndex(body);
    }
    if (tabs_->currentIndex() != body) {
        tabs_->setCurrentIndex(body);
    }
}

// Takes every page and not just the chosen one, so that a later PutValues gives the other bodies
// their choices back unchanged.
zt100::Values CZT100_OptionToolDlg::TakeValues() const {
    zt100::Values values;
    values.body = body_->currentIndex();
    // The values are matched by position, so their order must follow the fields of CommonValues.
    // All are int, and the compiler would accept two of them swapped.
    values.common = {systemProtection_->Value(), resetPin_->Value(), cpuSys_->Value(), illegalReset_->Value(),
                     select32k_->Value(),        watchdog_->Value(), lvr_->Value(),    security_->Value()};
    for (size_t body = 0; body < pages_.size(); ++body) {
        pages_[body]->TakeValues(values.pages[body]);
    }
    return values;
}

void CZT100_OptionToolDlg::PutValues(const zt100::Values& values) {
    SelectBody(values.body);
    const zt100::CommonValues& c = values.common;
    systemProtection_->SetValue(c.systemProtection);
    resetPin_->SetValue(c.resetPin);
    cpuSys_->SetValue(c.cpuSys);
    illegalReset_->SetValue(c.illegalReset);
    select32k_->SetValue(c.select32k);
    watchdog_->SetValue(c.watchdog);
    lvr_->SetValue(c.lvr);
    security_->SetValue(c.security);
    // The call is virtual: the pages with extra controls also set those and bring their dependent
    // groups up to date.
    for (size_t body = 0; body < pages_.size(); ++body) {
        pages_[body]->PutValues(values.pages[body]);
    }
}

void CZT100_OptionToolDlg::ReadSettings() {
    const std::string ini = SettingsPath();
    char value[260];
    platform::GetPrivateProfileString("Which_Body", "Body_Name", "0", value, sizeof value, ini.c_str());
    const std::string body = value;
    // The setting holds the body index, not its code in the block: "3" selects ZT100D. A missing
    // entry, a longer text such as "12" or any other character selects body 0.
    SelectBody(body.size() == 1 && body[0] >= '0' && body[0] <= '5' ? body[0] - '0' : 0);
    platform::GetPrivateProfileString("Source_File_Name", "File_Name", "", value, sizeof value, ini.c_str());
    source_->setText(QString::fromStdString(value));
    platform::GetPrivateProfileString("Option_File_Name", "File_Name", "", value, sizeof value, ini.c_str());
    option_->setText(QString::fromStdString(value));
}

// Writes the index as a single digit, the form that ReadSettings accepts.
void CZT100_OptionToolDlg::WriteSettings() const {
    const std::string ini = SettingsPath();
    platform::WritePrivateProfileString("Which_Body", "Body_Name",
                                        std::to_string(body_->currentIndex()).c_str(), ini.c_str());
    platform::WritePrivateProfileString("Source_File_Name", "File_Name", SourcePath().c_str(), ini.c_str());
    platform::WritePrivateProfileString("Option_File_Name", "File_Name", OptionPath().c_str(), ini.c_str());
}

// WriteSettings is called from here alone, so a changed body or path reaches the settings file
// when the dialog is left and not before.
void CZT100_OptionToolDlg::reject() {
    WriteSettings();
    QDialog::reject();
}

std::string CZT100_OptionToolDlg::SourcePath() const {
    return source_->text().toStdString();
}
std::string CZT100_OptionToolDlg::OptionPath() const {
    return option_->text().toStdString();
}

void CZT100_OptionToolDlg::OnBrowseSource() {
    platform::FileDialogRequest request;
    request.filter = kBinFilter;
    request.defaultExtension = kBinExtension;
    // A cancelled dialog gives no path, and the old one stays in the field.
    if (const auto path = platform::ShowFileDialog(request)) {
        source_->setText(QString::fromStdString(*path));
    }
}

void CZT100_OptionToolDlg::OnBrowseOption() {
    // The option file need not exist yet: a dialog that takes a new name, and an existing one
    // without asking, since the tool also reads it.
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filter = kOptFilter;
    request.defaultExtension = "opt";
    request.confirmReplace = false;
    if (const auto path = platform::ShowFileDialog(request)) {
        option_->setText(QString::fromStdString(*path));
    }
}

void CZT100_OptionToolDlg::SaveMessage(const std::string& path) const {
    platform::ShowMessageBox("Save option to ==> " + path + " successfully", kProgramName, platform::MB_OK);
}

// The values are taken once, before writing, and put back at the end, so the controls show what
// the block was built from. An empty path writes nothing, and the message appears only after
// ReplaceFile has succeeded.
void CZT100_OptionToolDlg::OnSaveOptionFile() {
    const zt100::Values values = TakeValues();
    const std::string path = OptionPath();
    if (!path.empty() && optiontools::ReplaceFile(path, zt100::OptionFile(zt100::BuildBlock(values)))) {
        SaveMessage(path);
    }
    PutValues(values);
}

// Starts from the current controls, because ReadBlock replaces only the common options it reads
// and the page of the block's own body. If the file cannot be read or is too short, the same
// values go back into the controls.
void CZT100_OptionToolDlg::ReadBlockOf(const std::string& path) {
    zt100::Values values = TakeValues();
    optiontools::ImageFile file;
    zt100::Block block;
    // The order of the two conditions matters: BlockOfFile needs the bytes that ReadImage
    // delivers, and block has no defined content until BlockOfFile returns true.
    if (optiontools::ReadImage(path, file, zt100::kOptionFileSize) && zt100::BlockOfFile(file.bytes, block)) {
        // The result is not needed. For a block whose code names no body, such as code 1, the
        // common options are still taken over while the body and its page stay as they were.
        zt100::ReadBlock(block, values);
    }
    PutValues(values);
}

void CZT100_OptionToolDlg::OnGetFromOptionFile() {
    ReadBlockOf(OptionPath());
}

void CZT100_OptionToolDlg::OnGetFromBinFile() {
    uint64_t size = 0;
    // ReadBlockOf shows no message of its own, so a source that is not a regular file is reported
    // here first.
    if (!optiontools::RegularFileSize(SourcePath(), size)) {
        platform::ShowMessageBox("Sorry! Don't Have  Bin File !", kProgramName, platform::MB_OK);
        return;
    }
    ReadBlockOf(SourcePath());
}

// With no source path, this asks for a file and stops there. Choosing one only fills the field,
// and the user has to press the button again to save.
void CZT100_OptionToolDlg::OnSaveToBinaryFile() {
    const std::string source = SourcePath();
    if (source.empty()) {
        platform::ShowMessageBox("Please select binary file.", kProgramName, platform::MB_OK);
        OnBrowseSource();
        return;
    }
    const zt100::Values values = TakeValues();
    optiontools::ImageFile image;
    // The whole image is read and patched in memory before the file is replaced, and a failed read
    // means that nothing is written. An image of 0x100 bytes grows to 0x4800, while a longer one
    // changes only in the 16 bytes of the block.
    if (optiontools::ReadWholeImage(source, image) &&
        optiontools::ReplaceFile(source,
                                 zt100::PatchImage(std::move(image.bytes), zt100::BuildBlock(values)))) {
        SaveMessage(source);
    }
    PutValues(values);
}

void CZT100_OptionToolDlg::OnSaveToNewBinaryFile() {
    const std::string source = SourcePath();
    if (source.empty()) {
        // With the source path empty, this call only shows the prompt and the file dialog, and
        // nothing is saved.
        OnSaveToBinaryFile();
        return;
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filter = kBinFilter;
    request.defaultExtension = kBinExtension;
    const auto target = platform::ShowFileDialog(request);
    // Cancelling leaves the files and the controls untouched.
    if (!target) {
        return;
    }
    const zt100::Values values = TakeValues();
    optiontools::ImageFile image;
    // The source is read in full before the copy is written, so choosing the source itself as the
    // new file loses nothing; an unreadable source leaves an existing file of that name alone.
    if (optiontools::ReadWholeImage(source, image) &&
        optiontools::ReplaceFile(*target,
                                 zt100::PatchImage(std::move(image.bytes), zt100::BuildBlock(values)))) {
        // The source field keeps its path, so a later save to the binary file still goes to the
        // source and not to this copy.
        SaveMessage(*target);
    }
    PutValues(values);
}
