/*
 * Runs the dialog that loads a ZT300 image, lets the user change its options and saves the output
 * image. The controls hold the options between steps: TakeValues gathers them into a Values, the
 * zt300 functions work on it, and PutValues shows the result. Loading also settles the body,
 * either fixed by the image or left to the user, and userChoice_ remembers which. Saving reads the
 * source again and combines it with the values and body now shown.
 */
#include "option_tools/zt300/ZT300_OptionToolDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "option_tools/common/DialogParts.h"
#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/ToolFrame.h"
#include "platform/UiService.h"

namespace {

using optiontools::RadioGroup;
using optiontools::ResourceName;

constexpr const char* kProgramName = "ZT300_OptionTool";

}  // namespace

CZT300_OptionToolDlg::CZT300_OptionToolDlg(const std::string& commandLinePath, QWidget* parent)
    : QDialog(parent),
      body_(new QComboBox(this)),
      source_(optiontools::MakeEdit(this, 1011, true)),
      destination_(optiontools::MakeEdit(this, 1013, true)) {
    setObjectName(ResourceName(102));
    QPushButton* exitButton = optiontools::SetUpToolDialog(
        *this, {"ZT300_OptionTool - V1.0.2", kProgramName, "&About ZT300_OptionTool...",
                "About ZT300_OptionTool", "ZT300_OptionTool Version 1.0", 2});
    body_->setObjectName(ResourceName(1085));
    // The items follow kBodyNames, so the combo index can be used as a Body. Filling happens
    // before the signal is connected below, since adding the first item already changes the
    // current index.
    for (const char* name : zt300::kBodyNames) {
        body_->addItem(QString::fromLatin1(name));
    }

    auto* option1 = new QGroupBox(QStringLiteral("Option 1"), this);
    auto* option2 = new QGroupBox(QStringLiteral("Option 2"), this);
    auto* option3 = new QGroupBox(QStringLiteral("Option 3"), this);
    auto* option4 = new QGroupBox(QStringLiteral("Option 4"), this);
    auto* layout1 = new QVBoxLayout(option1);
    auto* layout2 = new QGridLayout(option2);
    auto* layout3 = new QGridLayout(option3);
    auto* layout4 = new QVBoxLayout(option4);
    // Builds a two-button group in which the first text stands for value 0 and the second for 1,
    // the same value as the option's bit in the block. Swapping the texts would reverse the
    // meaning of a saved bit.
    auto two = [](QWidget* parent, const std::string& label, int id0, const char* text0, int id1,
                  const char* text1) {
        return new RadioGroup(parent, label, {{id0, text0}, {id1, text1}});
    };
    pwmsel_ = two(option1, "PWMSEL :", 1086, "NORMAL", 1087, "LARGE");
    ef67sel_ = two(option1, "EF67SEL :", 1006, "IO", 1007, "COM");
    ef45sel_ = two(option1, "EF45SEL :", 1009, "IO", 1010, "UART");
    r32ksel_ = two(option1, "R32KSEL :", 1016, "CRYSTAL", 1017, "ROSC");
    wdtenb_ = two(option1, "WDTENB :", 1019, "ENABLE", 1020, "DISABLE");
    lvren_ = two(option1, "LVREN :", 1027, "DISABLE", 1028, "ENABLE");
    for (RadioGroup* group : {pwmsel_, ef67sel_, ef45sel_, r32ksel_, wdtenb_, lvren_}) {
        layout1->addWidget(group);
    }
    // PWMSEL follows the body.
    pwmsel_->hide();
    // Though hidden, the group still carries the value: PutValues stores it and TakeValues hands
    // it to BuildBlock when saving.
    pwmsel_->SetButtonsEnabled(false);
    // Only the first button's number is listed; the second is one higher, so EFPL0 uses 1029 and
    // 1030.
    const int efplIds[8] = {1029, 1031, 1034, 1037, 1040, 1043, 1046, 1049};
    const int segabIds[8] = {1053, 1056, 1059, 1062, 1065, 1068, 1071, 1074};
    const int segcdIds[4] = {1076, 1078, 1080, 1082};
    for (int n = 0; n < 8; ++n) {
        const std::string digit = std::to_string(n);
        efpl_[static_cast<size_t>(n)] =
            two(option2, "EFPL" + digit + " :", efplIds[n], "DISABLE", efplIds[n] + 1, "ENABLE");
        layout2->addWidget(efpl_[static_cast<size_t>(n)], n / 2, n % 2);
        // The segment number is 52 + n: SEGAB5 offers "SEG57" or "IO" and sits in row 2, column 1.
        segab_[static_cast<size_t>(n)] = two(option3, "SEGAB" + digit + " :", segabIds[n],
                                             ("SEG" + std::to_string(52 + n)).c_str(), segabIds[n] + 1, "IO");
        layout3->addWidget(segab_[static_cast<size_t>(n)], n / 2, n % 2);
    }
    for (int n = 0; n < 4; ++n) {
        segcd_[static_cast<size_t>(n)] = two(option3, "SEGCD" + std::to_string(n) + " :", segcdIds[n],
                                             ("SEG" + std::to_string(60 + n)).c_str(), segcdIds[n] + 1, "IO");
        // Rows 0 to 3 belong to SEGAB, so these start at row 4. SEGCD3 lands in row 5, column 1,
        // and offers "SEG63".
        layout3->addWidget(segcd_[static_cast<size_t>(n)], 4 + n / 2, n % 2);
    }
    security_ = two(option4, "SECURITY :", 1022, "ENABLE", 1023, "DISABLE");
    layout4->addWidget(security_);

    auto* layout = new QVBoxLayout(this);
    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("Body :"), this), 0, 0);
    files->addWidget(body_, 0, 1);
    files->addWidget(new QLabel(QStringLiteral("Source Bin File :"), this), 1, 0);
    files->addWidget(source_, 1, 1);
    QPushButton* browseSource = optiontools::MakeButton(this, 1012, "...");
    files->addWidget(browseSource, 1, 2);
    files->addWidget(new QLabel(QStringLiteral("Destination Bin File :"), this), 2, 0);
    files->addWidget(destination_, 2, 1);
    QPushButton* browseDestination = optiontools::MakeButton(this, 1014, "...");
    files->addWidget(browseDestination, 2, 2);
    layout->addLayout(files);
    // Options 1 and 4 beside options 2 and 3: in one column they made the window taller than a
    // small screen.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->addWidget(option1);
    left->addWidget(option4);
    left->addStretch();
    right->addWidget(option2);
    right->addWidget(option3);
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right, 1);
    layout->addLayout(columns);
    auto* buttons = new QHBoxLayout;
    QPushButton* save = optiontools::MakeButton(this, 1024, "Save Option");
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);

    // This signal also fires when code changes the index, which is why SetBody blocks it.
    connect(body_, &QComboBox::currentIndexChanged, this, [this](int index) { OnBodySelected(index); });
    connect(browseSource, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseDestination, &QPushButton::clicked, this, [this] { OnBrowseDestination(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });

    // The controls need valid values before an image is loaded, because LoadImage starts from what
    // they show.
    PutValues(values_);
    if (!commandLinePath.empty()) {
        LoadImage(commandLinePath);
    }
}

std::string CZT300_OptionToolDlg::SourcePath() const {
    return source_->text().toStdString();
}
std::string CZT300_OptionToolDlg::DestinationPath() const {
    return destination_->text().toStdString();
}

// Reads each group, including disabled and hidden ones, so the values fixed by the body reach the
// saved block as well.
zt300::Values CZT300_OptionToolDlg::TakeValues() const {
    zt300::Values v;
    v.pwmsel = pwmsel_->Value();
    v.ef67sel = ef67sel_->Value();
    v.ef45sel = ef45sel_->Value();
    v.r32ksel = r32ksel_->Value();
    v.wdtenb = wdtenb_->Value();
    v.lvren = lvren_->Value();
    for (size_t n = 0; n < 8; ++n) {
        v.efpl[n] = efpl_[n]->Value();
        v.segab[n] = segab_[n]->Value();
    }
    for (size_t n = 0; n < 4; ++n) {
        v.segcd[n] = segcd_[n]->Value();
    }
    v.security = security_->Value();
    return v;
}

// Counterpart of TakeValues: an option added to one must be added to the other, or the user's
// choice for it is lost on the way from loading to saving.
void CZT300_OptionToolDlg::PutValues(const zt300::Values& v) {
    pwmsel_->SetValue(v.pwmsel);
    ef67sel_->SetValue(v.ef67sel);
    ef45sel_->SetValue(v.ef45sel);
    r32ksel_->SetValue(v.r32ksel);
    wdtenb_->SetValue(v.wdtenb);
    lvren_->SetValue(v.lvren);
    for (size_t n = 0; n < 8; ++n) {
        efpl_[n]->SetValue(v.efpl[n]);
        segab_[n]->SetValue(v.segab[n]);
    }
    for (size_t n = 0; n < 4; ++n) {
        segcd_[n]->SetValue(v.segcd[n]);
    }
    security_->SetValue(v.security);
}

// Shows a body without treating it as the user's choice; enabled tells whether the user may change
// it.
void CZT300_OptionToolDlg::SetBody(int body, bool enabled) {
    // Without the blocker, loading a ZT300A image after one that left the body open would run
    // OnBodySelected while userChoice_ is still true. That would reject ZT300A and reset the combo
    // to blank. Signals resume when the function returns.
    const QSignalBlocker quiet(body_);
    body_->setCurrentIndex(body);
    body_->setEnabled(enabled);
}

// Locks the options for which zt300::LoadImage sets fixed values on a ZT300A: LVREN, SEGCD0 to
// SEGCD3 and SEGAB4 to SEGAB7. Both lists must stay in step, or the user could change a fixed
// value. Passing false undoes it for the next image.
void CZT300_OptionToolDlg::SetZT300AControls(bool zt300a) {
    lvren_->SetButtonsEnabled(!zt300a);
    for (RadioGroup* group : segcd_) {
        group->SetButtonsEnabled(!zt300a);
    }
    for (size_t n = 4; n < 8; ++n) {
        segab_[n]->SetButtonsEnabled(!zt300a);
        segab_[n]->setVisible(!zt300a);
    }
}

// Takes a path from the command line or the file dialog. The source field is set only once the
// file is accepted, so a refused path is not shown there.
void CZT300_OptionToolDlg::LoadImage(const std::string& path) {
    optiontools::ImageFile image;
    // An unreadable file and one of another size get the same message. The size test must pass
    // before zt300::LoadImage, which reads the block and vectors at fixed offsets.
    if (!optiontools::ReadImage(path, image, zt300::kOutputSize) || !zt300::IsAcceptedSize(image.size)) {
        optiontools::Warn("File Size incorrect ,please checked!", kProgramName);
        // Only the source path is emptied; body, options and destination keep what they showed
        // before.
        source_->clear();
        return;
    }
    source_->setText(QString::fromStdString(path));
    // The options taken here are replaced by the image's block or, without its tag, by the
    // defaults. PWMSEL then follows from the body.
    zt300::Values values = TakeValues();
    const zt300::LoadedImage loaded = zt300::LoadImage(image.bytes, values);
    // Bank 0 is the reference and -1 means no difference, so a real mismatch is at least 1. The
    // message does not stop the load, and saving copies bank 0's vectors into the other banks.
    if (loaded.vectorMismatchBank > 0) {
        platform::ShowMessageBox(
            "Interrupt vector address : " + zt300::VectorRange(loaded.vectorMismatchBank) +
                " , data incorrect , please check!",
            kProgramName, platform::MB_OK);
    }
    SetZT300AControls(loaded.body == zt300::ZT300A);
    SetBody(loaded.body, loaded.userChoice);
    // From here on OnBodySelected reacts to the combo only if this image left the body open.
    userChoice_ = loaded.userChoice;
    if (loaded.userChoice) {
        platform::ShowMessageBox("Please select source body : ZT300C , ZT300D , ZT300 ", kProgramName,
                                 platform::MB_OK);
    }
    // Proposes an output name made from the source path; the user can replace it through the
    // second browse button.
    destination_->setText(QString::fromStdString(optiontools::OtpOutputName(path)));
    PutValues(values);
}

// Turns the user's body into its PWMSEL value. Picking ZT300C sets it to 0 and ZT300D to 1; the
// other options pass through unchanged.
void CZT300_OptionToolDlg::OnBodySelected(int body) {
    // When the image itself fixed the body, a change of index must not alter PWMSEL.
    if (!userChoice_) {
        return;
    }
    zt300::Values values = TakeValues();
    if (!zt300::ChooseBody(body, values)) {
        platform::ShowMessageBox("Please select ZT300C , ZT300D , ZT300", kProgramName,
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        // The refused body is replaced by the blank item, which OnSave does not count as a chosen
        // body. PWMSEL keeps its previous value.
        SetBody(zt300::Blank, true);
        return;
    }
    PutValues(values);
}

void CZT300_OptionToolDlg::OnBrowseSource() {
    if (const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(false))) {
        LoadImage(*path);
    } else {
        // Cancelling empties the source path, unlike the destination dialog, where cancelling
        // keeps the path.
        source_->clear();
    }
}

void CZT300_OptionToolDlg::OnBrowseDestination() {
    if (const auto path = platform::ShowFileDialog(optiontools::SelectBinaryFile(true))) {
        destination_->setText(QString::fromStdString(*path));
    }
}

// Writes the output image from the source file, the shown options and the body. The source is read
// in full and the output built in memory before the destination is replaced.
void CZT300_OptionToolDlg::OnSave() {
    const zt300::Values values = TakeValues();
    const std::string source = SourcePath();
    const std::string destination = DestinationPath();
    const int body = body_->currentIndex();
    // The body test is false for the blank item, so an image whose body was left open needs a
    // choice first. The two callbacks let this step open the browse dialogs.
    if (!optiontools::MaySaveNewImage(
            body > zt300::Blank, source, destination, kProgramName, [this] { OnBrowseSource(); },
            [this] { OnBrowseDestination(); })) {
        // Leaves without PutValues on purpose of order: a browse callback may have loaded another
        // image, and the values taken above would overwrite its options.
        return;
    }
    optiontools::ImageFile image;
    // The file is read again because the dialog keeps only its path, not its bytes. A failed read
    // is reported apart from a wrong size and a failed write.
    if (!optiontools::ReadImage(source, image, zt300::kOutputSize)) {
        optiontools::ReportSave(optiontools::SaveResult::SourceFailed, source, destination, kProgramName);
    } else if (!zt300::IsAcceptedSize(image.size)) {
        // The file changed since it was loaded; an output of 0x40000 bytes would not hold it.
        optiontools::Warn("File Size incorrect ,please checked!", kProgramName);
    } else if (!optiontools::ReplaceFile(destination, zt300::BuildOutput(image.bytes, values, body))) {
        optiontools::ReportSave(optiontools::SaveResult::DestinationFailed, source, destination,
                                kProgramName);
    } else {
        optiontools::ReportSave(optiontools::SaveResult::Saved, source, destination, kProgramName);
    }
    // Shows the values that were used for the save, after success and failure alike.
    PutValues(values);
}
