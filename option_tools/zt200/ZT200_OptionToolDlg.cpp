/*
 * Runs the dialog that loads a ZT200 image, shows its options and writes a converted copy. The
 * constructor finds both definitions before any image is loaded, because reading and converting
 * work through their entries. Loading moves data from the file through zt200::LoadImage into
 * state_ and then into the controls. Converting first takes the user's choices back into state_,
 * reads the image bytes again and passes both to zt200::Convert. The edit fields hold the paths,
 * and state_ and the definitions carry the options from loading to converting.
 */
#include "option_tools/zt200/ZT200_OptionToolDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

#include "option_tools/common/DialogParts.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/ToolFrame.h"
#include "platform/Module.h"
#include "platform/UiService.h"

namespace {

using optiontools::RadioGroup;
using optiontools::ResourceName;

constexpr const char* kProgramName = "ZT200_OptionTool";

std::string Hex(uint32_t value) {
    // "0x", eight digits and the terminator need 11 characters, so a 32-bit value fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

// No separator is added here, so the program folder must come with its trailing one.
std::string CZT200_OptionToolDlg::ConfigFolder() {
    return platform::ProgramFolder() + "Config";
}

// The order of the buttons in a group gives their values, not the control numbers. "2.1V" comes
// first and is V21 (0), although its number 1017 is the higher one, and the chip series follow the
// order of ChipSeries. Reordering a list would change which bits are written.
CZT200_OptionToolDlg::CZT200_OptionToolDlg(const std::string& commandLinePath, QWidget* parent)
    : QDialog(parent),
      sourceEdit_(optiontools::MakeEdit(this, 1001, true)),
      destinationEdit_(optiontools::MakeEdit(this, 1004, true)),
      security_(new RadioGroup(this, "Security :", {{1007, "Enable"}, {1008, "Disable"}})),
      watchdog_(new RadioGroup(this, "Watchdog Timer :", {{1018, "Disable"}, {1019, "Enable"}})),
      oscillator_(new RadioGroup(this, "Oscillator :", {{1014, "XTAL"}, {1015, "ROSC"}})),
      voltage_(new RadioGroup(this, "Working Voltage :", {{1017, "2.1V"}, {1016, "2.3V"}})),
      chipSeries_(
          new RadioGroup(this, "Chip Series :", {{1009, "ZT200A"}, {1010, "ZT200B"}, {1011, "ZT200C"}})) {
    setObjectName(ResourceName(102));
    QPushButton* exitButton = optiontools::SetUpToolDialog(
        *this, {"ZT200A/B/C Option Tool - V1.0.0.6", kProgramName, "&About ZT200_OptionTool...",
                "About ZT200_OptionTool", "ZT200_OptionTool Version 1.0", 2});
    // The image's watchdog and oscillator bits are shown, not chosen.
    watchdog_->SetButtonsEnabled(false);
    oscillator_->SetButtonsEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("Src File :"), this), 0, 0);
    files->addWidget(sourceEdit_, 0, 1);
    QPushButton* browseSource = optiontools::MakeButton(this, 1002, "...");
    files->addWidget(browseSource, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("Dst File :"), this), 1, 0);
    files->addWidget(destinationEdit_, 1, 1);
    QPushButton* browseDestination = optiontools::MakeButton(this, 1005, "...");
    browseDestination->hide();
    browseDestination->setEnabled(false);
    files->addWidget(browseDestination, 1, 2);
    QPushButton* load = optiontools::MakeButton(this, 1000, "Load ");
    load->hide();
    load->setEnabled(false);
    files->addWidget(load, 2, 2);
    layout->addLayout(files);
    for (RadioGroup* group : {security_, watchdog_, oscillator_, voltage_, chipSeries_}) {
        layout->addWidget(group);
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* convert = optiontools::MakeButton(this, 1003, "Convert");
    buttons->addStretch();
    buttons->addWidget(convert);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);

    connect(browseSource, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseDestination, &QPushButton::clicked, this, [this] { OnBrowseDestination(); });
    connect(load, &QPushButton::clicked, this, [this] { LoadSource(); });
    connect(convert, &QPushButton::clicked, this, [this] { OnConvert(); });

    // A definition that is not found stays empty; LoadImage then has no entries to go through and
    // takes no options from an image of that kind.
    zt200::FindDefinition(ConfigFolder(), "Source", source_);
    zt200::FindDefinition(ConfigFolder(), "Destination", destination_);
    // Applies the starting state: no choice in the groups, 2.3V disabled until an image allows it,
    // and the three chip series enabled.
    PutValues();
    if (!commandLinePath.empty()) {
        // The paths must be set first, because LoadSource takes its path from the source field.
        SetPaths(commandLinePath, optiontools::OtpOutputName(commandLinePath));
        LoadSource();
    }
}

std::string CZT200_OptionToolDlg::SourcePath() const {
    return sourceEdit_->text().toStdString();
}
std::string CZT200_OptionToolDlg::DestinationPath() const {
    return destinationEdit_->text().toStdString();
}

void CZT200_OptionToolDlg::SetPaths(const std::string& source, const std::string& destination) {
    sourceEdit_->setText(QString::fromStdString(source));
    destinationEdit_->setText(QString::fromStdString(destination));
}

// Only the groups the user can change are read back. Watchdog and oscillator stay in state_ as the
// image gave them.
void CZT200_OptionToolDlg::TakeValues() {
    state_.security = security_->Value();
    state_.chipSeries = chipSeries_->Value();
    state_.voltage = voltage_->Value();
}

void CZT200_OptionToolDlg::PutValues() {
    security_->SetValue(state_.security);
    watchdog_->SetValue(state_.watchdog);
    oscillator_->SetValue(state_.oscillator);
    voltage_->SetValue(state_.voltage);
    // The enum value doubles as the button index here, as the loop below does with the chip
    // series.
    voltage_->Button(zt200::V23)->setEnabled(state_.allow23);
    chipSeries_->SetValue(state_.chipSeries);
    for (int i = 0; i < 3; ++i) {
        chipSeries_->Button(i)->setEnabled(state_.chipEnabled[static_cast<size_t>(i)]);
    }
}

// An empty list shows nothing, so callers need not check. The definition entries named here had no
// effect on the load or conversion just done.
void CZT200_OptionToolDlg::ReportSkipped(const std::vector<std::string>& skipped) const {
    if (skipped.empty()) {
        return;
    }
    std::string text = "These option entries lie beyond the image or name a bit above 7 and were skipped:";
    for (const std::string& name : skipped) {
        text += "\n" + name;
    }
    optiontools::Warn(text, kProgramName);
}

// Loads the image named in the source field into state_ and the controls. On failure it tells the
// user, returns false and leaves the definitions and the shown options alone.
bool CZT200_OptionToolDlg::LoadSource() {
    // LoadImage updates state_ in place, so the user's current choices are put there first. An
    // option the image does not supply then keeps the choice shown, while the voltage is always
    // set anew.
    TakeValues();
    optiontools::ImageFile image;
    if (!optiontools::ReadWholeImage(SourcePath(), image)) {
        uint64_t size = 0;
        // The read has already failed; the size is looked up only to choose the message. When it
        // cannot be found, the && stops before size is used and the general message appears.
        const bool tooLong =
            optiontools::RegularFileSize(SourcePath(), size) && size > optiontools::kLargestImageSize;
        platform::ShowMessageBox(tooLong ? "Load Binary file failed! The file is longer than " +
                                               Hex(static_cast<uint32_t>(optiontools::kLargestImageSize)) +
                                               " bytes."
                                         : std::string("Load Binary file failed!"),
                                 kProgramName, platform::MB_OK);
        return false;
    }
    // The limit is 0x81A because the tag ends at 0x819: a file of 0x819 bytes is refused, one of
    // 0x81A is accepted.
    if (image.size < zt200::kMinimumImageSize) {
        platform::ShowMessageBox(
            "Load Binary file failed! The file is shorter than " + Hex(zt200::kMinimumImageSize) + " bytes.",
            kProgramName, platform::MB_OK);
        return false;
    }
    std::vector<std::string> skipped;
    // Besides state_, this updates entry values in source_ or destination_, which Convert uses
    // later.
    zt200::LoadImage(image.bytes, source_, destination_, state_, skipped);
    // The controls are refreshed before the warning, so the new options are already in place when
    // it appears.
    PutValues();
    ReportSkipped(skipped);
    return true;
}

void CZT200_OptionToolDlg::OnBrowseSource() {
    const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(false));
    // A cancelled choice empties the source field, and OnConvert refuses an empty path. The
    // options and the destination stay as they were.
    if (!path) {
        sourceEdit_->clear();
        return;
    }
    sourceEdit_->setText(QString::fromStdString(*path));
    if (LoadSource()) {
        destinationEdit_->setText(QString::fromStdString(optiontools::OtpOutputName(*path)));
    } else {
        // Both paths go after a failed load, so Convert cannot combine that file with options left
        // from an earlier image.
        SetPaths({}, {});
    }
}

void CZT200_OptionToolDlg::OnBrowseDestination() {
    if (const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(true))) {
        destinationEdit_->setText(QString::fromStdString(*path));
    }
}

// Checks voltage, chip series and paths in that order and reports just the first one missing. For
// example, 2.1V with ZT200C puts voltage 0 and series 2 into state_, and Convert turns them into
// bits of byte 0x808.
void CZT200_OptionToolDlg::OnConvert() {
    TakeValues();
    const std::string source = SourcePath();
    const std::string destination = DestinationPath();
    if (state_.voltage < 0) {
        platform::ShowMessageBox("Please select LVR!", kProgramName, platform::MB_OK);
    } else if (state_.chipSeries < 0) {
        platform::ShowMessageBox("Please select Chip series!", kProgramName, platform::MB_OK);
    } else if (source.empty() || destination.empty()) {
        platform::ShowMessageBox("Please select destination file ,or source file!", kProgramName,
                                 platform::MB_OK);
    } else {
        optiontools::ImageFile image;
        std::vector<std::string> skipped;
        // Only the bytes are read anew; the options and the converted flag come from the last
        // load. The size is tested again because Convert writes up to 0x819 without a check.
        if (!optiontools::ReadWholeImage(source, image) || image.size < zt200::kMinimumImageSize) {
            optiontools::Warn("Open source file : " + source + " , failed!", kProgramName);
        } else if (!optiontools::ReplaceFile(destination, zt200::Convert(std::move(image.bytes), source_,
                                                                         destination_, state_, skipped))) {
            optiontools::Warn("Open destination file : " + destination + " , failed!", kProgramName);
        } else {
            ReportSkipped(skipped);
            platform::ShowMessageBox("The converted file is saved as -> \"" + destination +
                                         "\".\r\nPlease reload it for programming OTP.",
                                     kProgramName, platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    }
    // Reached after each outcome, so the controls again match state_, including the buttons'
    // enabled states.
    PutValues();
}
