/*
 * Lets the user pick an image, shows the options stored in its first byte and writes a copy that
 * carries the chosen ones. Browsing fills in both paths, enables saving and loads the options from
 * the file. Saving reads the whole source again, replaces byte 0 and writes the result under the
 * derived name, so the source itself is only read. The choices live in the radio groups between
 * the two steps.
 */
#include "option_tools/zt500/ZT500OptionDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "option_tools/common/DialogParts.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/ToolFrame.h"
#include "platform/UiService.h"

namespace {

using optiontools::RadioGroup;
using optiontools::ResourceName;

constexpr const char* kProgramName = "ZT500_OptionTool";

}  // namespace

CZT500OptionDlg::CZT500OptionDlg(QWidget* parent)
    : QDialog(parent),
      body_(new QComboBox(this)),
      source_(optiontools::MakeEdit(this, 1000, true)),
      copy_(optiontools::MakeEdit(this, 1068, true)),
      save_(optiontools::MakeButton(this, 1072, "Save Setting")),
      security_(new RadioGroup(this, "Security :", {{1035, "Enable"}, {1023, "Disable"}})),
      watchdog_(new RadioGroup(this, "Watchdog:", {{1074, "Disable"}, {1073, "Enable"}})),
      spu_(new RadioGroup(this, "SPU :", {{1075, "CH4"}, {1076, "CH8"}}, 1077)) {
    setObjectName(ResourceName(133));
    QPushButton* exitButton = optiontools::SetUpToolDialog(
        *this, {"ZT500 Option Tool V1.0.0.4", kProgramName, "About ZT500_OptionTool(&A)...",
                "About ZT500_OptionTool", "ZT500_OptionTool Version 1.0", 3});
    body_->setObjectName(ResourceName(1071));
    // The names follow the Body enum, so the combo's index serves directly as the body in
    // OnBodySelected and BuildOption.
    for (const char* name : zt500::kBodyNames) {
        body_->addItem(QString::fromLatin1(name));
    }
    auto* layout = new QVBoxLayout(this);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addWidget(new QLabel(QStringLiteral("Please Choose Body"), this));
    bodyRow->addWidget(body_);
    layout->addLayout(bodyRow);
    auto* step1 = new QGroupBox(QStringLiteral("Step 1: please select bin file"), this);
    auto* files = new QGridLayout(step1);
    files->addWidget(new QLabel(QStringLiteral("File name :"), step1), 0, 0);
    files->addWidget(source_, 0, 1);
    QPushButton* browse = optiontools::MakeButton(this, 1069, "...");
    files->addWidget(browse, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("New File :"), step1), 1, 0);
    files->addWidget(copy_, 1, 1);
    QPushButton* unused = optiontools::MakeButton(this, 1070, "...");
    unused->hide();
    unused->setEnabled(false);
    files->addWidget(unused, 1, 2);
    layout->addWidget(step1);
    layout->addWidget(security_);
    layout->addWidget(watchdog_);
    layout->addWidget(spu_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);
    // There is no source or copy path yet; OnBrowse enables the button once it has set both.
    save_->setEnabled(false);

    // Connected after the combo is filled, so adding the names doesn't call the handler. The form
    // starts at ZT500A, which has the SPU choice, and needs no adjustment.
    connect(body_, &QComboBox::currentIndexChanged, this, [this](int body) { OnBodySelected(body); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
    PutValues(zt500::Values{});
}

// The braces fill Values by position, so the order here must match the struct's fields: security,
// watchdog, SPU.
zt500::Values CZT500OptionDlg::TakeValues() const {
    return {security_->Value(), watchdog_->Value(), spu_->Value()};
}

void CZT500OptionDlg::PutValues(const zt500::Values& values) {
    security_->SetValue(values.security);
    watchdog_->SetValue(values.watchdog);
    spu_->SetValue(values.spu);
}

// Just the visibility changes. The SPU choice survives a switch to ZT500C and back, and
// BuildOption ignores it while ZT500C is selected.
void CZT500OptionDlg::OnBodySelected(int body) {
    spu_->setVisible(body != zt500::ZT500C);
}

void CZT500OptionDlg::OnBrowse() {
    platform::FileDialogRequest request;
    request.filter = "bin Files (*.bin)|*.bin|All Files (*.*)|*.*|";
    const auto path = platform::ShowFileDialog(request);
    // Cancelling leaves the paths, the choices and the button as they were.
    if (!path) {
        return;
    }
    source_->setText(QString::fromStdString(*path));
    copy_->setText(QString::fromStdString(zt500::OtpCopyName(*path)));
    save_->setEnabled(true);
    optiontools::ImageFile image;
    // One byte is enough to show the options. 0xFA selects security "Enable", watchdog "Enable"
    // and SPU "CH4". If the file can't be read or is empty, the earlier choices stay, and saving
    // remains enabled because OnSave does its own read and reports a failure.
    if (optiontools::ReadImage(*path, image, 1) && !image.bytes.empty()) {
        PutValues(zt500::ReadOption(image.bytes[0]));
    }
}

void CZT500OptionDlg::OnSave() {
    const zt500::Values values = TakeValues();
    const std::string source = source_->text().toStdString();
    const std::string copy = copy_->text().toStdString();
    optiontools::ImageFile image;
    // The whole image is needed this time, since everything after byte 0 goes into the copy
    // unchanged.
    if (!optiontools::ReadWholeImage(source, image)) {
        platform::ShowMessageBox("Copy " + source + " to " + copy + " failed!", kProgramName,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    const uint8_t option = zt500::BuildOption(values, body_->currentIndex());
    // An empty image gets its option byte all the same, as writing it into the copy would.
    image.bytes.resize(std::max<size_t>(image.bytes.size(), 1));
    // The byte is replaced, not merged with the old one: a source that starts with 0x05, saved for
    // ZT500A with the choices loaded from it, gets 0xFD because the upper five bits become 1.
    image.bytes[0] = option;
    if (!optiontools::ReplaceFile(copy, image.bytes)) {
        platform::ShowMessageBox("Copy " + source + " to " + copy + " failed!", kProgramName,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    // The byte is promoted to int in the call, so %X prints it as a number, such as FD.
    std::fprintf(stderr, "\n0X00-->%X", option);
    platform::ShowMessageBox("Set Option to file --> " + copy + "  Successfully!", kProgramName,
                             platform::MB_OK);
}
