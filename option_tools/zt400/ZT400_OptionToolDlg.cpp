/*
 * Builds the option form, keeps it in step with the selected body and writes the output image on
 * request. Selecting a body runs Reset, which empties both paths and all choices, because the
 * accepted source length depends on the body. Saving collects the radio groups into a Values,
 * reads the source, lets BuildOutput make the new bytes and replaces the destination file. The
 * widgets hold all the state; nothing is cached between actions.
 */
#include "option_tools/zt400/ZT400_OptionToolDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "option_tools/common/DialogParts.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/ToolFrame.h"
#include "platform/UiService.h"

namespace {

using optiontools::RadioGroup;
using optiontools::ResourceName;

constexpr const char* kProgramName = "ZT400_OptionTool";

}  // namespace

CZT400_OptionToolDlg::CZT400_OptionToolDlg(QWidget* parent)
    : QDialog(parent),
      body_(new QComboBox(this)),
      source_(optiontools::MakeEdit(this, 1002, false)),
      destination_(optiontools::MakeEdit(this, 1004, false)) {
    setObjectName(ResourceName(102));
    QPushButton* exitButton = optiontools::SetUpToolDialog(
        *this, {"ZT400_OptionTool - V1.0.0", kProgramName, "&About ZT400_OptionTool...",
                "About ZT400_OptionTool", "ZT400_OptionTool Version 1.0.0", 2});
    body_->setObjectName(ResourceName(1001));
    // Items are added in the order of the Body enum, so the combo's index can be passed straight
    // to ImageSize, HasAdcOption and BuildOutput. Reordering the names without the enum would
    // select the wrong size.
    for (const char* name : zt400::kBodyNames) {
        body_->addItem(QString::fromLatin1(name));
    }
    auto* options = new QGridLayout;
    int row = 0;
    // Here row counts groups, not grid rows: two groups share each grid row. The fifth group,
    // ADCOP, sees row as 4 and lands in grid row 2, column 0. The first text stands for value 0
    // and the second for 1, whatever the resource ids are.
    auto two = [&](const char* label, int id0, const char* text0, int id1, const char* text1,
                   int labelId = 0) {
        auto* group = new RadioGroup(this, label, {{id0, text0}, {id1, text1}}, labelId);
        options->addWidget(group, row / 2, row % 2);
        ++row;
        return group;
    };
    wdog_ = two("WDOG :", 1028, "Disable", 1029, "Enable");
    x32ken_ = two("X32KEN :", 1030, "ROSC30K", 1031, "XTAL32K");
    lvden_ = two("LVDEN :", 1032, "Disable", 1033, "Enable");
    spiop_ = two("SPIOP :", 1038, "Disable", 1039, "Enable");
    adcop_ = two("ADCOP :", 1046, "Disable", 1047, "Enable", 1045);
    pd5_ = two("PD5SEG57 :", 1014, "PD5", 1015, "SEG57");
    pd4_ = two("PD4SEG58 :", 1016, "PD4", 1017, "SEG58");
    pd3_ = two("PD3SEG59 :", 1018, "PD3", 1019, "SEG59");
    pc3_ = two("PC3SEG53 :", 1020, "PC3", 1021, "SEG53");
    pc2_ = two("PC2SEG54 :", 1022, "PC2", 1023, "SEG54");
    pc1_ = two("PC1SEG55 :", 1024, "PC1", 1025, "SEG55");
    pc0_ = two("PC0SEG56 :", 1026, "PC0", 1027, "SEG56");
    pa3_ = two("PA3SDO :", 1006, "SDO", 1007, "PA3");
    pa2_ = two("PA2SDI :", 1008, "SDI", 1009, "PA2");
    pa1_ = two("PA1SCK :", 1010, "SCK", 1011, "PA1");
    pa0_ = two("PA0SPICSN :", 1012, "SPICSN", 1013, "PA0");
    pa1adc_ = two("PA1/ADC Ch1 :", 1050, "PA1", 1051, "ADC Ch1", 1053);
    pa0adc_ = two("PA0/ADC Ch0 :", 1048, "PA0", 1049, "ADC Ch0", 1052);
    secure_ = two("SECURE :", 1034, "Disable", 1035, "Enable");
    lvren_ = two("LVREN :", 1036, "Disable", 1037, "Enable");
    // This group has four choices, so the two-button helper can't build it. It takes the next free
    // cell by hand: after twenty groups row is 20, which is grid row 10, column 0.
    lvrset_ = new RadioGroup(
        this, "LVRSET :", {{1040, "1.8 V"}, {1041, "1.9 V"}, {1042, "2.0 V"}, {1043, "2.1 V"}});
    options->addWidget(lvrset_, row / 2, row % 2);
    // These two are kept but written nowhere.
    lvren_->hide();
    lvrset_->hide();

    auto* layout = new QVBoxLayout(this);
    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("Body :"), this), 0, 0);
    files->addWidget(body_, 0, 1);
    files->addWidget(new QLabel(QStringLiteral("Source Bin File :"), this), 1, 0);
    files->addWidget(source_, 1, 1);
    QPushButton* browseSource = optiontools::MakeButton(this, 1003, "...");
    files->addWidget(browseSource, 1, 2);
    files->addWidget(new QLabel(QStringLiteral("Destination Bin File :"), this), 2, 0);
    files->addWidget(destination_, 2, 1);
    QPushButton* browseDestination = optiontools::MakeButton(this, 1005, "...");
    files->addWidget(browseDestination, 2, 2);
    layout->addLayout(files);
    layout->addLayout(options);
    auto* buttons = new QHBoxLayout;
    QPushButton* save = optiontools::MakeButton(this, 1000, "Save Option");
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);

    connect(body_, &QComboBox::currentIndexChanged, this, [this](int) { OnBodySelected(); });
    // idClicked reports clicks, not a state set from code, so Reset has to hide the channel groups
    // itself after putting ADCOP back to 0.
    connect(adcop_->Buttons(), &QButtonGroup::idClicked, this, [this](int id) { ShowAdcChannels(id == 1); });
    connect(browseSource, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseDestination, &QPushButton::clicked, this, [this] { OnBrowseDestination(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });

    // Must stay after the groups are built and the signals connected. Filling the combo left it at
    // index 0, so moving to ZT400B is a real change that fires OnBodySelected, and that call sets
    // the initial values and visibility.
    body_->setCurrentIndex(zt400::ZT400B);
}

std::string CZT400_OptionToolDlg::SourcePath() const {
    return source_->text().toStdString();
}
std::string CZT400_OptionToolDlg::DestinationPath() const {
    return destination_->text().toStdString();
}

// Hidden groups are read as well, so a choice that should not count has to be set back when its
// group is hidden, as ShowAdcChannels does.
zt400::Values CZT400_OptionToolDlg::TakeValues() const {
    zt400::Values v;
    v.wdog = wdog_->Value();
    v.x32ken = x32ken_->Value();
    v.lvden = lvden_->Value();
    v.spiop = spiop_->Value();
    v.adcop = adcop_->Value();
    v.pd5seg57 = pd5_->Value();
    v.pd4seg58 = pd4_->Value();
    v.pd3seg59 = pd3_->Value();
    v.pc3seg53 = pc3_->Value();
    v.pc2seg54 = pc2_->Value();
    v.pc1seg55 = pc1_->Value();
    v.pc0seg56 = pc0_->Value();
    v.pa3sdo = pa3_->Value();
    v.pa2sdi = pa2_->Value();
    v.pa1sck = pa1_->Value();
    v.pa0spicsn = pa0_->Value();
    v.pa1adc = pa1adc_->Value();
    v.pa0adc = pa0adc_->Value();
    v.secure = secure_->Value();
    v.lvren = lvren_->Value();
    v.lvrset = lvrset_->Value();
    return v;
}

// Counterpart of TakeValues: a new option needs a line in both, or saving and resetting would lose
// track of it. Visibility is left alone, so callers that change ADCOP must adjust the channel
// groups themselves.
void CZT400_OptionToolDlg::PutValues(const zt400::Values& v) {
    wdog_->SetValue(v.wdog);
    x32ken_->SetValue(v.x32ken);
    lvden_->SetValue(v.lvden);
    spiop_->SetValue(v.spiop);
    adcop_->SetValue(v.adcop);
    pd5_->SetValue(v.pd5seg57);
    pd4_->SetValue(v.pd4seg58);
    pd3_->SetValue(v.pd3seg59);
    pc3_->SetValue(v.pc3seg53);
    pc2_->SetValue(v.pc2seg54);
    pc1_->SetValue(v.pc1seg55);
    pc0_->SetValue(v.pc0seg56);
    pa3_->SetValue(v.pa3sdo);
    pa2_->SetValue(v.pa2sdi);
    pa1_->SetValue(v.pa1sck);
    pa0_->SetValue(v.pa0spicsn);
    pa1adc_->SetValue(v.pa1adc);
    pa0adc_->SetValue(v.pa0adc);
    secure_->SetValue(v.secure);
    lvren_->SetValue(v.lvren);
    lvrset_->SetValue(v.lvrset);
}

void CZT400_OptionToolDlg::ShowAdcChannels(bool shown) {
    pa0adc_->setVisible(shown);
    pa1adc_->setVisible(shown);
    // Going back to 0 selects PA0 and PA1, so an ADC choice made earlier can't reach byte 10 of
    // the block from a hidden group. Showing the groups again does not bring the old choice back.
    if (!shown) {
        pa0adc_->SetValue(0);
        pa1adc_->SetValue(0);
    }
}

void CZT400_OptionToolDlg::Reset() {
    source_->clear();
    destination_->clear();
    // Default Values are all 0, which selects the first button of each group.
    PutValues(zt400::Values{});
    adcop_->hide();
    ShowAdcChannels(false);
}

// Reset hides ADCOP for every body, so the visibility must be set after it. For ZT400C the group
// appears at "Disable", with both channel groups hidden until "Enable" is clicked.
void CZT400_OptionToolDlg::OnBodySelected() {
    Reset();
    adcop_->setVisible(zt400::HasAdcOption(body_->currentIndex()));
}

void CZT400_OptionToolDlg::OnBrowseSource() {
    const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(false));
    // Cleared before the result is looked at, so a cancelled dialog or a refused file leaves the
    // field empty instead of keeping the earlier path.
    source_->clear();
    if (!path) {
        return;
    }
    uint64_t size = 0;
    // The length must match exactly: for ZT400B a file of 0x10000 bytes passes and one of 0x8000
    // is refused.
    if (!optiontools::RegularFileSize(*path, size) || size != zt400::ImageSize(body_->currentIndex())) {
        optiontools::Warn("File Size incorrect ,please checked!", kProgramName);
        return;
    }
    source_->setText(QString::fromStdString(*path));
}

// Cancelling keeps the earlier destination, unlike the source browse.
void CZT400_OptionToolDlg::OnBrowseDestination() {
    if (const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(true))) {
        destination_->setText(QString::fromStdString(*path));
    }
}

void CZT400_OptionToolDlg::OnSave() {
    const zt400::Values values = TakeValues();
    const std::string source = SourcePath();
    const std::string destination = DestinationPath();
    const int body = body_->currentIndex();
    // The browse handlers are passed in so that the check can open them. The two strings are
    // copies made beforehand: a path picked during the check shows up in the edits but does not
    // change what this call reads or writes.
    if (!optiontools::MaySaveNewImage(
            body > zt400::Blank, source, destination, kProgramName, [this] { OnBrowseSource(); },
            [this] { OnBrowseDestination(); })) {
        return;
    }
    const uint32_t size = zt400::ImageSize(body);
    optiontools::ImageFile image;
    // Each condition performs the next step: read, compare lengths, write. The destination is
    // therefore not written unless the first two succeed. A shorter source is accepted here: a
    // 0x4000-byte file for ZT400A is filled with 0xFF up to 0x8000.
    if (!optiontools::ReadImage(source, image, size)) {
        optiontools::ReportSave(optiontools::SaveResult::SourceFailed, source, destination, kProgramName);
    } else if (image.size > size) {
        // A path typed into the edit skips the browse's size check; a longer image would be cut.
        optiontools::Warn("File Size incorrect ,please checked!", kProgramName);
    } else if (!optiontools::ReplaceFile(destination, zt400::BuildOutput(image.bytes, values, body))) {
        optiontools::ReportSave(optiontools::SaveResult::DestinationFailed, source, destination,
                                kProgramName);
    } else {
        optiontools::ReportSave(optiontools::SaveResult::Saved, source, destination, kProgramName);
    }
    // Reached after success and after failure alike, so the form shows the values this save worked
    // with.
    PutValues(values);
}
