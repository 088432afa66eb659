/*
 * Shows the settings block in a dialog, checks what the user types, and makes the list file on a
 * worker thread. Typed values stay in their edits until OnExport collects them into a block of its
 * own; block_ takes that block over once a file is chosen, whereas the size and type lists write
 * to block_ as they change. The worker gets copies of its input and reaches the dialog only
 * through closures queued to the dialog's thread, which move the bar, show the outcome and unlock
 * the inputs. Closing the dialog waits for the worker and then stores block_.
 */
#include "serialforge/SerialforgeDlg.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "engine/common/FusewrightCommon.h"
#include "platform/UiService.h"
#include "serialforge/AboutDlg.h"
#include "serialforge/RandomSequence.h"
#include "serialforge/SerialGenerator.h"
#include "serialforge/SerialLog.h"

namespace {

using serialforge::Log;
using serialforge::SerialSettings;

// Edit finds the edits by these names, for example id1002 for Total Numbers, so naming and lookup
// must both go through this function.
QString ResourceName(int id) {
    return QStringLiteral("id%1").arg(id);
}

constexpr int kSizeList = 1000;
constexpr int kTypeList = 1005;
constexpr int kCleanUp = 1009;
constexpr int kExport = 1010;
constexpr int kProgressBar = 1011;

constexpr char kErrorCaption[] = "Error";

// The edits in the order of the dialog, with their labels.
struct EditRow {
    int id;
    const char* label;
};
constexpr EditRow kEdits[] = {
    {serialforge::kFieldTargetAddress, "Target Address:        0x"},
    {serialforge::kFieldTotalNumbers, "Total Numbers:"},
    {serialforge::kFieldStartFrom, "Start From:"},
    {serialforge::kFieldEnd, "End:"},
    {serialforge::kFieldSequentialStep, "Sequential Step:"},
    {serialforge::kFieldActualSize, "Actual Size:"},
};

// Export's checks in its order, each with the field its value goes to.
struct ExportField {
    int id;
    uint32_t SerialSettings::*field;
};
// Start From has to stay ahead of End: the check of End counts an unreadable start as 0 and relies
// on the start's own check having refused it already.
constexpr ExportField kExportFields[] = {
    {serialforge::kFieldTargetAddress, &SerialSettings::dwTargetAddress},
    {serialforge::kFieldTotalNumbers, &SerialSettings::dwTotalNumbers},
    {serialforge::kFieldStartFrom, &SerialSettings::dwStartFrom},
    {serialforge::kFieldEnd, &SerialSettings::dwEnd},
    {serialforge::kFieldSequentialStep, &SerialSettings::dwSequentialStep},
    {serialforge::kFieldActualSize, &SerialSettings::dwActualSize},
};

}  // namespace

CSerialforgeDlg::CSerialforgeDlg(QWidget* parent, SeedSource seeds)
    : QDialog(parent), seeds_(std::move(seeds)) {
    serialforge::Logger();
    common_ = std::make_unique<CFusewrightCommon>();
    Log(2, "=> CSerialforgeDlg::OnInitDialog()");
    setObjectName(ResourceName(101));
    setWindowTitle(QStringLiteral("Serialforge"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

    // The About entry behind a separator in the window's own menu (the desktop gives a dialog no
    // system menu of ours).
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto* about = new QAction(QStringLiteral("About %1").arg(serialforge::kShortName), this);
    about->setObjectName(QStringLiteral("ID_16"));
    connect(about, &QAction::triggered, this, [this] {
        // open() returns at once, so the box cannot be a local object; it deletes itself when
        // closed, or goes with its parent.
        auto* box = new CAboutDlg(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    addAction(about);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    auto addRow = [&](const char* label, QWidget* control) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };

    sizeList_ = new QComboBox(this);
    sizeList_->setObjectName(ResourceName(kSizeList));
    for (uint32_t size : serialforge::kSizes)
        sizeList_->addItem(QString::number(size));
    addRow("Size:", sizeList_);
    for (const EditRow& edit : kEdits) {
        // The type list has no entry in kEdits; its row is slipped in just before the step, the
        // one edit that depends on it.
        if (edit.id == serialforge::kFieldSequentialStep) {
            typeList_ = new QComboBox(this);
            typeList_->setObjectName(ResourceName(kTypeList));
            typeList_->addItems({QStringLiteral("Random"), QStringLiteral("Sequential")});
            addRow("Serial Type:", typeList_);
        }
        auto* line = new QLineEdit(this);
        line->setObjectName(ResourceName(edit.id));
        // textEdited comes from the user's typing and not from setText, so neither ShowSettings
        // nor the upper-casing in CheckInputField sets off another check. The result is ignored
        // here; only the message matters.
        connect(line, &QLineEdit::textEdited, this, [this, id = edit.id] { CheckInputField(id); });
        addRow(edit.label, line);
    }
    // Both lists are connected after they are filled, because the first item added to an empty
    // list already moves its index from -1 to 0 and would call the handler.
    connect(sizeList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            block_.dwSize =
                static_cast<uint32_t>(std::atoi(sizeList_->itemText(index).toLatin1().constData()));
    });
    connect(typeList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The row number is stored as the type, so the items must keep the order of the SerialType
        // values: Random 0, Sequential 1.
        block_.dwSerialType = static_cast<uint32_t>(index);
        Edit(serialforge::kFieldSequentialStep)->setEnabled(index == serialforge::kSerialTypeSequential);
    });

    auto* buttons = new QHBoxLayout;
    cleanUp_ = new QPushButton(QStringLiteral("Clean Up"), this);
    cleanUp_->setObjectName(ResourceName(kCleanUp));
    connect(cleanUp_, &QPushButton::clicked, this, &CSerialforgeDlg::OnCleanUp);
    export_ = new QPushButton(QStringLiteral("Export"), this);
    export_->setObjectName(ResourceName(kExport));
    export_->setDefault(true);
    connect(export_, &QPushButton::clicked, this, &CSerialforgeDlg::OnExport);
    buttons->addWidget(cleanUp_);
    buttons->addStretch();
    buttons->addWidget(export_);
    layout->addLayout(buttons);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(ResourceName(kProgressBar));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);

    settingsPath_ = serialforge::SettingsFilePath();
    // The handlers are connected by now, so lists that ShowSettings moves write back to block_ the
    // value it already holds. A stored block that KeepsStoredSettings turns down is replaced as a
    // whole by the defaults, not field by field.
    block_ = serialforge::LoadSerialSettings(settingsPath_);
    ShowSettings();
    if (!serialforge::KeepsStoredSettings(block_)) {
        block_ = SerialSettings();
        ShowSettings();
    }
    Log(2, "<= CSerialforgeDlg::OnInitDialog()");
}

CSerialforgeDlg::~CSerialforgeDlg() {
    Log(2, "=> CSerialforgeDlg::OnDestroy()");
    // The worker calls back through this object, so it must end before any member goes, and a
    // running generation delays the close until its file is done. Closures still queued are
    // dropped with the object, so no outcome message appears.
    if (worker_.joinable())
        worker_.join();
    serialforge::SaveSerialSettings(settingsPath_, block_);
    Log(2, "<= CSerialforgeDlg::OnDestroy()");
}

QLineEdit* CSerialforgeDlg::Edit(int id) const {
    // Gives null for an id that has no edit, and the callers use the result unchecked: pass only
    // ids from kEdits.
    return findChild<QLineEdit*>(ResourceName(id));
}

void CSerialforgeDlg::ShowSettings() {
    const int sizeIndex = sizeList_->findText(QString::number(block_.dwSize));
    // A size that is not in the list leaves the current choice standing. The constructor then
    // finds such a block refused and shows the defaults.
    if (sizeIndex >= 0)
        sizeList_->setCurrentIndex(sizeIndex);
    Edit(serialforge::kFieldTargetAddress)->setText(QString::number(block_.dwTargetAddress, 16).toUpper());
    Edit(serialforge::kFieldTotalNumbers)
        ->setText(QString::number(static_cast<int32_t>(block_.dwTotalNumbers)));
    Edit(serialforge::kFieldStartFrom)->setText(QString::number(static_cast<int32_t>(block_.dwStartFrom)));
    Edit(serialforge::kFieldEnd)->setText(QString::number(static_cast<int32_t>(block_.dwEnd)));
    if (block_.dwSerialType == serialforge::kSerialTypeRandom ||
        block_.dwSerialType == serialforge::kSerialTypeSequential)
        typeList_->setCurrentIndex(static_cast<int>(block_.dwSerialType));
    // Set here as well as in the list's handler, because setting an index that is already current
    // sends no signal: a stored Random block finds the list at 0 and would leave the step enabled.
    Edit(serialforge::kFieldSequentialStep)
        ->setEnabled(typeList_->currentIndex() == serialforge::kSerialTypeSequential);
    Edit(serialforge::kFieldSequentialStep)
        ->setText(QString::number(static_cast<int32_t>(block_.dwSequentialStep)));
    Edit(serialforge::kFieldActualSize)->setText(QString::number(static_cast<int32_t>(block_.dwActualSize)));
}

std::optional<uint32_t> CSerialforgeDlg::CheckInputField(int id) {
    Log(2, "=> CSerialforgeDlg::CheckInputField(), id = %d", id);
    QLineEdit* edit = Edit(id);
    if (id == serialforge::kFieldTargetAddress) {
        // The target shows in upper case as it is typed.
        const QString upper = edit->text().toUpper();
        if (upper != edit->text()) {
            // setText moves the cursor to the end, so its place is put back; otherwise typing a
            // lower-case digit in the middle of the address would throw the user out of position.
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    }
    // The namespace is needed: the member of the same name would hide the free function.
    const std::optional<uint32_t> value = serialforge::CheckInputField(
        id, edit->text().toStdString(), Edit(serialforge::kFieldStartFrom)->text().toStdString(), *common_);
    if (!value) {
        platform::ShowMessageBox(serialforge::FieldMessage(id), kErrorCaption, platform::MB_ICONEXCLAMATION);
        edit->setFocus();
    }
    Log(2, "<= CSerialforgeDlg::CheckInputField(), bRetVal = %d", value ? 1 : 0);
    return value;
}

void CSerialforgeDlg::OnExport() {
    Log(1, "=> CSerialforgeDlg::OnBnClickedExport()");
    // A block of its own, so that a refused field, a refused block or a cancelled file dialog
    // leaves block_ as it was.
    SerialSettings block;
    block.dwSize = static_cast<uint32_t>(std::atoi(sizeList_->currentText().toLatin1().constData()));
    block.dwSerialType = static_cast<uint32_t>(typeList_->currentIndex());
    for (const ExportField& field : kExportFields) {
        const std::optional<uint32_t> value = CheckInputField(field.id);
        // Stops at the first refused field, so the user gets one message and the focus rests on
        // that field.
        if (!value) {
            Log(1, "<= CSerialforgeDlg::OnBnClickedExport(), field %d refused", field.id);
            return;
        }
        block.*field.field = *value;
    }
    if (const serialforge::SettingsRefusal refusal = serialforge::CheckSerialSettingsRefusal(block);
        refusal != serialforge::SettingsRefusal::kNone) {
        std::string text = "The input string could be illegal, please check.";
        if (const std::string reason = serialforge::RefusalReason(refusal, block); !reason.empty())
            text += "\n" + reason;
        platform::ShowMessageBox(text, kErrorCaption, platform::MB_ICONEXCLAMATION);
    } else if (!generating_) {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogRequest::Kind::Save;
        request.fileName = "FusewrightSN";
        request.filter = "Comma separated values (*.csv)|*.csv||";
        request.defaultExtension = "csv";
        if (const std::optional<std::string> path = platform::ShowFileDialog(request)) {
            listPath_ = *path;
            block_ = block;
            generating_ = true;
            SetInputsEnabled(false);
            // A thread that has ended stays joinable until it is joined, and assigning over a
            // joinable std::thread ends the program. The earlier worker has already queued its
            // last closure, since only that closure clears generating_, so the wait is short.
            if (worker_.joinable())
                worker_.join();
            const uint32_t seed = seeds_ ? seeds_() : serialforge::RandomSequence::SystemSeed();
            // std::thread copies the block and the path before the worker starts, so later changes
            // to block_ or listPath_ do not reach it.
            worker_ = std::thread(&CSerialforgeDlg::Generate, this, block_, listPath_, seed);
        }
    }
    Log(1, "<= CSerialforgeDlg::OnBnClickedExport()");
}

void CSerialforgeDlg::OnCleanUp() {
    Log(1, "=> CSerialforgeDlg::OnBnClickedCleanUp()");
    // Resets only the dialog's state; the settings file keeps its old content until the destructor
    // saves.
    block_ = SerialSettings();
    ShowSettings();
    Log(1, "<= CSerialforgeDlg::OnBnClickedCleanUp()");
}

void CSerialforgeDlg::SetInputsEnabled(bool enabled) {
    for (const EditRow& edit : kEdits)
        Edit(edit.id)->setEnabled(enabled);
    // The loop above treats the step like the other edits, so it is corrected here: after a Random
    // list it must stay disabled when the rest is enabled again.
    Edit(serialforge::kFieldSequentialStep)
        ->setEnabled(enabled && typeList_->currentIndex() == serialforge::kSerialTypeSequential);
    sizeList_->setEnabled(enabled);
    typeList_->setEnabled(enabled);
    cleanUp_->setEnabled(enabled);
    export_->setEnabled(enabled);
}

// On the worker thread: nothing here touches a widget.
void CSerialforgeDlg::Generate(SerialSettings block, std::string path, uint32_t seed) {
    Log(2, "=> CSerialforgeDlg::GenerateSerialNumbers()");
    const serialforge::GenerationResult result =
        serialforge::GenerateSerialNumbers(block, seed, [this](uint32_t position) {
            QMetaObject::invokeMethod(
                this, [this, position] { ReportProgress(static_cast<int>(position), kStateRunning); },
                Qt::QueuedConnection);
        });
    int error = 0;
    // The file is touched only after a successful generation, so a failed one leaves an existing
    // list at this path as it was.
    const bool written =
        result.bSucceeded && serialforge::WriteSerialNumberCsv(path, block, result.serials, &error);
    std::string cause;
    // Filled only when writing failed. A failed generation leaves it empty, and ReportProgress
    // then asks the user to check the settings.
    if (result.bSucceeded && !written)
        cause = "The serial number list cannot be written to " + path + ": " + std::strerror(error) + ".";
    // Queued after the progress closures from the same thread, so it runs after them and the bar
    // ends at 100. It captures copies because Generate's locals are gone by then, and generating_
    // is cleared last, once the inputs are back.
    QMetaObject::invokeMethod(
        this,
        [this, written, cause] {
            ReportProgress(100, written ? kStateSuccess : kStateFailure, cause);
            SetInputsEnabled(true);
            generating_ = false;
        },
        Qt::QueuedConnection);
    Log(2, "<= CSerialforgeDlg::GenerateSerialNumbers(), bWritten = %d", written ? 1 : 0);
}

void CSerialforgeDlg::ReportProgress(int position, int state, const std::string& cause) {
    // The running state only moves the bar; the two final states add a message box.
    progress_->setValue(position);
    if (state == kStateSuccess) {
        platform::ShowMessageBox("Genetate the serial number sueccess.", "Done",
                                 platform::MB_ICONINFORMATION);
    } else if (state == kStateFailure) {
        platform::ShowMessageBox(
            "Genetate the serial number fail. " +
                (cause.empty() ? "Please check the settings and re-generate it." : cause),
            kErrorCaption, platform::MB_ICONEXCLAMATION);
    }
}

void CSerialforgeDlg::FinishGeneration() {
    // Joining first makes sure that the worker has queued all its closures; sendPostedEvents then
    // runs them at once, including the one that shows the outcome and clears generating_. In the
    // other order, closures queued later would be left waiting. Call it on the dialog's own
    // thread.
    if (worker_.joinable())
        worker_.join();
    QCoreApplication::sendPostedEvents(this);
}
