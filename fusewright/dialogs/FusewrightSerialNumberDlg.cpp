/*
 * Shows the serial numbers the agent holds, replaces them with a list read from a file, and gives
 * the list back to the agent. The members are a working copy: showEvent fills it from the agent,
 * OnBrowse from a file, and only OnOK writes to the agent. After either fill, BuildTexts must run
 * before ShowTexts, because the widgets are set from m_texts and not from the values. A load that
 * fails or is refused empties the copy, and OnOK does not accept an empty list.
 */
#include "fusewright/dialogs/FusewrightSerialNumberDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <cstdio>
#include <optional>

#include "engine/base/ResultCodes.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

namespace {

using fusewright::PlaceInDialogUnits;
using fusewright::WithId;

// The value arrives as a long long, so the format must hold exactly one ll conversion such as %lld
// or %llx. snprintf cuts the result to 63 characters, which keeps this to short lines; the lists
// are joined with std::string instead.
std::string Format(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void LoadFailed() {
    platform::ShowMessageBox("Load the serial number file failed, please check.", "Error",
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

}  // namespace

FusewrightSerialNumberDlg::FusewrightSerialNumberDlg(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                                     C_WriterProcess* process, QWidget* parent)
    : CResizeDlg(parent), m_pAgent(agent), m_pCommon(common), m_pProcess(process) {
    setObjectName(QStringLiteral("IDD_151"));
    setWindowTitle(QStringLiteral("Serial Number Setting"));
    setModal(true);
    resize(fusewright::DialogUnitsToPixels(this, 0, 0, 330, 260).size());

    auto* pathLabel = new QLabel(QStringLiteral("File Path:"), this);
    PlaceInDialogUnits(pathLabel, 7, 9, 38, 8);
    m_pPath = WithId(new QLineEdit(this), 1044);
    // Disabled because the path is set only through the file dialog; typing here would load
    // nothing.
    m_pPath->setEnabled(false);
    PlaceInDialogUnits(m_pPath, 45, 7, 250, 12);
    auto* browse = WithId(new QPushButton(QStringLiteral("..."), this), 1082);
    PlaceInDialogUnits(browse, 300, 7, 22, 12);
    m_pLength = WithId(new QLabel(this), 1117);
    PlaceInDialogUnits(m_pLength, 7, 25, 100, 8);
    m_pCount = WithId(new QLabel(this), 1118);
    PlaceInDialogUnits(m_pCount, 7, 37, 100, 8);
    m_pType = WithId(new QLabel(this), 1120);
    PlaceInDialogUnits(m_pType, 7, 49, 100, 8);
    m_pStartAddress = WithId(new QLabel(this), 1123);
    PlaceInDialogUnits(m_pStartAddress, 7, 61, 120, 8);
    m_pCSVVersion = WithId(new QLabel(this), 1125);
    PlaceInDialogUnits(m_pCSVVersion, 220, 25, 100, 8);
    m_pActualSize = WithId(new QLabel(this), 1124);
    PlaceInDialogUnits(m_pActualSize, 220, 37, 100, 8);
    m_pList = WithId(new QPlainTextEdit(this), 1119);
    m_pList->setReadOnly(true);
    m_pList->setLineWrapMode(QPlainTextEdit::NoWrap);
    PlaceInDialogUnits(m_pList, 7, 75, 316, 155);
    auto* ok = WithId(new QPushButton(QStringLiteral("OK"), this), 1);
    PlaceInDialogUnits(ok, 110, 238, 50, 14);
    auto* cancel = WithId(new QPushButton(QStringLiteral("Cancel"), this), 2);
    PlaceInDialogUnits(cancel, 170, 238, 50, 14);
    ok->setDefault(true);

    // Each lambda has the dialog as its context object, so the connection ends with the dialog.
    // Cancel goes through reject() and therefore asks first.
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    // These ids repeat the ones given to WithId above, so a changed id has to be changed in both
    // places.
    AddControl(1044, 0x201, true, 0, 0, 10000, 10000);
    AddControl(1082, 0x004, true, 0, 0, 10000, 10000);
    for (int id : {1117, 1118, 1120, 1123})
        AddControl(id, 0x002, true, 0, 0, 10000, 10000);
    AddControl(1125, 0x004, true, 0, 0, 10000, 10000);
    AddControl(1124, 0x004, true, 0, 0, 10000, 10000);
    AddControl(1119, 0x601, true, 0, 0, 10000, 10000);
    AddControl(1, 0x080, true, 0, 0, 10000, 10000);
    AddControl(2, 0x080, true, 0, 0, 10000, 10000);
}

// Empties the working copy but leaves m_bLoaded alone, since BuildTexts still needs to know
// whether a browse took place. The type becomes -1, which is neither random (0) nor sequential
// (1).
void FusewrightSerialNumberDlg::Reset() {
    m_strPath.clear();
    m_i32Length = m_i32Count = 0;
    m_dwStartAddress = m_dwCSVVersion = 0;
    m_i32ActualSize = 0;
    m_i32SerialType = -1;
    m_SerialList.RemoveAll();
    m_FailedList.RemoveAll();
    m_qwFailedLeftOut = 0;
    m_texts = Texts();
}

// Turns the working copy into the strings of m_texts without touching a widget, so GetTexts gives
// the same texts the dialog shows. m_bLoaded matters only for a type other than 0 and 1: after a
// browse the label then stands without a value.
void FusewrightSerialNumberDlg::BuildTexts() {
    m_texts.length = Format("Length: %lld", m_i32Length);
    m_texts.count = Format("Count: %lld", m_i32Count);
    if (m_i32SerialType == 0)
        m_texts.type = "Serial Type: Random";
    else if (m_i32SerialType == 1)
        m_texts.type = "Serial Type: Sequential";
    else
        m_texts.type = m_bLoaded ? "Serial Type:" : "Serial Type: Known";
    m_texts.startAddress = Format("Start Address = 0x%llx", m_dwStartAddress);
    // The version is written in hexadecimal without a prefix, so 0x102 reads "102". Zero counts as
    // no version and leaves the bare label; the actual size below does the same for values under
    // 1.
    m_texts.csvVersion = m_dwCSVVersion != 0 ? Format("CSV Version: %llx", m_dwCSVVersion) : "CSV Version:";
    m_texts.actualSize = m_i32ActualSize >= 1 ? Format("Actual Size: %lld", m_i32ActualSize) : "Actual Size:";
    std::string list;
    // Rejected entries come first, so that they are seen without scrolling past the accepted ones.
    if (m_FailedList.GetCount() > 0) {
        list += Format("The serial number is failed as below: (%lld)\r\n", m_FailedList.GetCount());
        for (int i = 0; i < m_FailedList.GetCount(); ++i)
            list += "0x" + std::string(m_FailedList.GetAt(i).c_str()) + "\r\n";
        // The number in the heading counts only the kept entries. With 100 kept and 5 left out,
        // the heading says (100) and this line adds "... and 5 more."
        if (m_qwFailedLeftOut > 0)
            list += Format("... and %lld more.\r\n", static_cast<long long>(m_qwFailedLeftOut));
        list += "\r\n";
    }
    if (m_SerialList.GetCount() > 0) {
        list += "The serial number as below:\r\n";
        for (int i = 0; i < m_SerialList.GetCount(); ++i)
            list += "0x" + std::string(m_SerialList.GetAt(i).c_str()) + "\r\n";
    }
    m_texts.list = list;
}

void FusewrightSerialNumberDlg::ShowTexts() {
    // The path and the list are decoded in the local 8-bit encoding, while the other texts,
    // composed in BuildTexts, are taken as UTF-8.
    m_pPath->setText(QString::fromLocal8Bit(m_strPath.c_str()));
    m_pLength->setText(QString::fromStdString(m_texts.length));
    m_pCount->setText(QString::fromStdString(m_texts.count));
    m_pType->setText(QString::fromStdString(m_texts.type));
    m_pStartAddress->setText(QString::fromStdString(m_texts.startAddress));
    m_pCSVVersion->setText(QString::fromStdString(m_texts.csvVersion));
    m_pActualSize->setText(QString::fromStdString(m_texts.actualSize));
    m_pList->setPlainText(QString::fromLocal8Bit(m_texts.list.c_str()));
}

void FusewrightSerialNumberDlg::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Reloading then would throw away a list that was browsed but not yet confirmed.
    if (!event->spontaneous()) {
        fusewright::Log(2, "=> FusewrightSerialNumberDlg::OnInitDialog()");
        // This also clears the path, which is not read back from the agent, so each opening starts
        // with an empty path field.
        Reset();
        m_bLoaded = false;
        m_i32Count = m_pAgent->GetSerialNumberCount();
        m_i32Length = m_pAgent->GetSerialNumberLength();
        m_pAgent->GetSerialNumberListArray(m_SerialList);
        m_dwStartAddress = m_pAgent->GetSerialNumberStartAddress();
        m_i32SerialType = m_pAgent->GetSerialNumberType();
        m_dwCSVVersion = m_pAgent->GetSerialNumberCSVVersion();
        m_i32ActualSize = m_pAgent->GetSerialNumberActualSize();
        BuildTexts();
        ShowTexts();
        fusewright::Log(2, "<= FusewrightSerialNumberDlg::OnInitDialog()");
    }
    CResizeDlg::showEvent(event);
}

// Loads a chosen file into the working copy and shows it, or clears everything and reports why
// not. The agent's stored list stays as it is until OnOK.
void FusewrightSerialNumberDlg::OnBrowse() {
    fusewright::Log(2, "=> FusewrightSerialNumberDlg::OnBnClickedBrowse()");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.fileName = "*.csv";
    request.filter = "CSV Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|";
    request.defaultExtension = "csv";
    const std::optional<std::string> path = platform::ShowFileDialog(request);
    m_bLoaded = true;
    // Starts as a failure, so a cancelled file dialog takes the same branch as a file that does
    // not load, and the shown values are cleared.
    uint32_t result = 1;
    if (path) {
        Reset();
        m_i32SerialType = 0;
        m_i32ActualSize = 0;
        m_dwCSVVersion = 0;
        // The members themselves receive the output, so the earlier list is gone before the result
        // is known. That is why the failure branch calls Reset again: it drops whatever an
        // unsuccessful load left behind.
        result = m_pProcess->LoadSerialNumberFile(path->c_str(), &m_i32Length, &m_dwStartAddress,
                                                  &m_i32SerialType, &m_i32ActualSize, &m_dwCSVVersion,
                                                  &m_SerialList, &m_FailedList, &m_qwFailedLeftOut);
    }
    // A list whose serial bytes the selected body cannot take is refused as a list that does not
    // load, with its target address named.
    std::optional<engine::SettingRefusal> refusal;
    // Without a selected body there is nothing to judge the placement against, and the list is
    // accepted on the load result alone.
    if (result == 0 && m_pAgent->GetBodyInfo() != nullptr) {
        refusal = engine::JudgeSerialPlacement(*m_pAgent->GetBodyInfo(), m_dwStartAddress,
                                               static_cast<uint32_t>(m_i32Length),
                                               static_cast<uint32_t>(m_i32ActualSize));
    }
    if (result != 0 || refusal) {
        Reset();
        BuildTexts();
        ShowTexts();
        // A refusal can exist only after a successful load, which needs a chosen path, so *path is
        // valid here.
        if (refusal) {
            fusewright::Log(2, "**** FAIL: %s ****", refusal->Text(*path).c_str());
            platform::ShowMessageBox(refusal->Text(*path), "Error",
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
            // The load itself returned 0; this makes the closing log line report the refusal as a
            // failure.
            result = engine::kProcessSerialNumberFileLoadFailed;
        } else {
            LoadFailed();
        }
    } else {
        m_strPath = *path;
        // The count is taken from the list itself, as the load does not return one.
        m_i32Count = m_SerialList.GetCount();
        BuildTexts();
        ShowTexts();
    }
    fusewright::Log(2, "<= FusewrightSerialNumberDlg::OnBnClickedBrowse(), result = 0x%08X", result);
}

void FusewrightSerialNumberDlg::OnOK() {
    fusewright::Log(2, "=> FusewrightSerialNumberDlg::OnOK(), count = %d", m_SerialList.GetCount());
    // The list is empty after a failed browse, or when the agent had none on opening. The dialog
    // then stays open and the agent keeps its values. A list that came from the agent can be
    // confirmed again without browsing.
    if (m_SerialList.GetCount() == 0) {
        platform::ShowMessageBox("The file is failed, please check!", "",
                                 platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    m_pAgent->SetSerialNumber(m_i32Length, m_i32SerialType, m_dwStartAddress, m_i32ActualSize, m_dwCSVVersion,
                              m_SerialList, 1, 0);
    // Called after the agent has the new list, so the updater reads the new values; it is
    // optional.
    if (m_updateInfo)
        m_updateInfo();
    accept();
}

// Qt also sends Escape and the window's close button here, so they ask the same question as
// Cancel. OnOK ends with accept() and does not ask. Any answer but Yes keeps the dialog open.
void FusewrightSerialNumberDlg::reject() {
    if (fusewright::ProgramMessage("Do you want to close this dialog and do \"NOT\" modify it?",
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
        CResizeDlg::reject();
}
