/*
 * Reads the chip's contents through the connected writer into a file, or into a temporary file
 * that is compared with one the user names. Both buttons follow one path: PrepareAgent puts the
 * agent into upload mode with a blank image, OnDoUploadAction runs the download and writes the
 * data out, and RestoreAgent puts the agent back. Compare adds OnDoVerifyAction between the upload
 * and the restore. The agent is shared state, so each PrepareAgent needs its RestoreAgent,
 * whatever the result. The window hooks are optional and are tested before each call.
 */
#include "fusewright/dialogs/FusewrightUploadDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartNameList.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/SumRV.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/support/ScriptAction.h"
#include "fusewright/support/UploadInterpreter.h"
#include "fusewright/support/VerifyInterpreter.h"
#include "fusewright/support/WriterRunSupport.h"
#include "platform/Clock.h"
#include "platform/SafeSave.h"
#include "platform/UiService.h"
#include "platform/base/FullIo.h"
#include "platform/qt/PathField.h"

using fusewright::Log;
using fusewright::ProgramMessage;
using fusewright::WithId;

namespace {

// The parts an upload downloads, in this order.
constexpr const char* kUploadParts[] = {"DFU_BIN", "FIRMWARE", "MULTI_BIN_0", "TARGET_BIN", "DEV_INFO"};

std::string Native(const C_CLString& path) {
    return foundation::ToNativePath(std::string(path));
}

// An empty path counts as a file that does not exist and is not passed on.
bool Exists(const C_CLString& path) {
    return !path.empty() && foundation::FileExists(path.c_str()) != 0;
}

// Skips an empty path and ignores a failing unlink, so the clean-up can run whether or not the
// file was ever created.
void Remove(const C_CLString& path) {
    if (!path.empty()) {
        ::unlink(Native(path).c_str());
    }
}

uint32_t ByteSum(const std::vector<uint8_t>& bytes) {
    return C_SumRV::GetByteSum(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

}  // namespace

FusewrightUploadDlg::FusewrightUploadDlg(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                         UploadWindowHooks hooks, QWidget* parent)
    : QDialog(parent), m_pAgent(agent), m_pCommon(common), m_Hooks(std::move(hooks)) {
    Log(2, "=> FusewrightUploadDlg::FusewrightUploadDlg()");
    setObjectName(QStringLiteral("IDD_%1").arg(kResourceId));
    setWindowTitle(QStringLiteral("Read/Upload"));
    setModal(true);
    m_pUploadPath = WithId(new QLineEdit(this), 1044);
    m_pComparePath = WithId(new QLineEdit(this), 1045);
    platform::qt::WidenForPaths(m_pUploadPath);
    platform::qt::WidenForPaths(m_pComparePath);
    auto* browseUpload = WithId(new QPushButton(QStringLiteral("..."), this), 1125);
    auto* upload = WithId(new QPushButton(QStringLiteral("Upload"), this), 1126);
    auto* browseCompare = WithId(new QPushButton(QStringLiteral("..."), this), 1127);
    auto* compare = WithId(new QPushButton(QStringLiteral("Compare"), this), 1128);
    auto* cancel = WithId(new QPushButton(QStringLiteral("Cancel"), this), 2);
    for (QPushButton* button : {browseUpload, upload, browseCompare, compare, cancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a path
        // field would press one of them and open a file dialog or start an upload.
        button->setAutoDefault(false);
    }
    connect(browseUpload, &QPushButton::clicked, this, [this] { OnBtnBrowseUploadFile(); });
    connect(upload, &QPushButton::clicked, this, [this] { OnBtnUpload(); });
    connect(browseCompare, &QPushButton::clicked, this, [this] { OnBtnBrowseCompareFile(); });
    connect(compare, &QPushButton::clicked, this, [this] { OnBtnCompare(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Save File Path:"), this), 0, 0);
    grid->addWidget(m_pUploadPath, 0, 1);
    grid->addWidget(browseUpload, 0, 2);
    grid->addWidget(upload, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Compare File Path:"), this), 1, 0);
    grid->addWidget(m_pComparePath, 1, 1);
    grid->addWidget(browseCompare, 1, 2);
    grid->addWidget(compare, 1, 3);
    grid->addWidget(cancel, 2, 3);
    Log(2, "<= FusewrightUploadDlg::FusewrightUploadDlg()");
}

void FusewrightUploadDlg::showEvent(QShowEvent* event) {
    // Only a show made by the program refills the fields. A spontaneous one, such as restoring a
    // minimised window, would otherwise overwrite a path typed by hand.
    if (!event->spontaneous()) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void FusewrightUploadDlg::OnInitDialog() {
    Log(2, "=> FusewrightUploadDlg::OnInitDialog()");
    InitFilePaths();
    Log(2, "<= FusewrightUploadDlg::OnInitDialog()");
}

// In this class only Browse writes a path back to the agent. A path typed by hand is used by
// Upload and Compare, which read the fields, but is not stored by them.
void FusewrightUploadDlg::InitFilePaths() {
    m_pUploadPath->setText(QString::fromStdString(std::string(m_pAgent->GetUploadFilePath())));
    m_pComparePath->setText(QString::fromStdString(std::string(m_pAgent->GetCompareFilePath())));
}

// Shared by both browse buttons; store is the agent's setter that belongs to the field, so field
// and setter must be passed as a matching pair.
void FusewrightUploadDlg::Browse(QLineEdit* field, bool save,
                                 int32_t (C_FusewrightAgent::*store)(const C_CLString&)) {
    // The save path gets a save dialog, so that a new file can be named; it asks before an
    // existing one is replaced.
    platform::FileDialogRequest request;
    request.kind = save ? platform::FileDialogRequest::Kind::Save : platform::FileDialogRequest::Kind::Open;
    request.fileName = field->text().toStdString();
    request.filter = "Binary Files (*.bin)|*.bin||";
    request.defaultExtension = "bin";
    const std::optional<std::string> chosen = platform::ShowFileDialog(request);
    // A cancelled dialog empties the field, and the empty path is then stored in the agent as
    // well.
    field->setText(chosen ? QString::fromStdString(*chosen) : QString());
    (m_pAgent->*store)(C_CLString(field->text().toStdString()));
    // Runs after the store, so the window reads the new path from the agent.
    if (m_Hooks.updateInfo) {
        m_Hooks.updateInfo();
    }
}

void FusewrightUploadDlg::OnBtnBrowseUploadFile() {
    Log(2, "=> FusewrightUploadDlg::OnBtnBrowseUploadFile()");
    Browse(m_pUploadPath, true, &C_FusewrightAgent::SetUploadFilePath);
    Log(2, "<= FusewrightUploadDlg::OnBtnBrowseUploadFile()");
}

void FusewrightUploadDlg::OnBtnBrowseCompareFile() {
    Log(2, "=> FusewrightUploadDlg::OnBtnBrowseCompareFile()");
    Browse(m_pComparePath, false, &C_FusewrightAgent::SetCompareFilePath);
    Log(2, "<= FusewrightUploadDlg::OnBtnBrowseCompareFile()");
}

void FusewrightUploadDlg::OnCancel() {
    Log(2, "=> FusewrightUploadDlg::OnCancel()");
    QDialog::reject();
    Log(2, "<= FusewrightUploadDlg::OnCancel()");
}

// Switches the agent to upload mode and returns the values RestoreAgent needs. The caller receives
// the path of the blank image through blankImagePath and has to delete that file itself.
FusewrightUploadDlg::Remembered FusewrightUploadDlg::PrepareAgent(C_CLString& blankImagePath) {
    // Read before anything else, because UseBlankImage works on the agent itself and these are the
    // values to be put back afterwards.
    const Remembered remembered{m_pAgent->GetBinFileCheckSum(), m_pAgent->GetStartAddress(),
                                m_pAgent->GetEndAddress()};
    m_pAgent->SetUploadAction(1);
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    // Without a selected body the blank image is requested with a code size of 0.
    blankImagePath =
        C_CLString(C_WriterProcess::UseBlankImage(*m_pAgent, body != nullptr ? body->GetCodeSize() : 0));
    return remembered;
}

// Undoes PrepareAgent. Checksum and address range return to their remembered values, while the
// temporary file path is emptied rather than restored. Both callers run this before they delete
// the blank image, so the agent does not keep a path to a deleted file.
void FusewrightUploadDlg::RestoreAgent(const Remembered& remembered) {
    m_pAgent->SetUploadAction(0);
    m_pAgent->SetTempFilePath(C_CLString(""));
    m_pAgent->SetBinFileCheckSum(remembered.checksum);
    m_pAgent->SetStartAddress(remembered.start);
    m_pAgent->SetEndAddress(remembered.end);
}

void FusewrightUploadDlg::OnBtnUpload() {
    Log(2, "=> FusewrightUploadDlg::OnBtnUpload");
    const C_CLString savePath(m_pUploadPath->text().toStdString());
    // Tested before PrepareAgent, so this early return has nothing to restore.
    if (savePath.empty()) {
        ProgramMessage("Please select file path.", platform::MB_OK);
        return;
    }
    const uint32_t start = platform::TickCount();
    C_CLString blankImage;
    const Remembered remembered = PrepareAgent(blankImage);
    if (m_Hooks.initUI) {
        m_Hooks.initUI(0);
    }
    const uint32_t dwRetVal = OnDoUploadAction(savePath);

    std::string checksums;
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    if (dwRetVal == 0 && body != nullptr && body->GetGetChecksumFromUploadFile() != 0) {
        // Filled with 0xFF first, so bytes the saved file does not supply count as 0xFF in the
        // checksum. The buffer has the full code size, whatever the length of the file.
        std::vector<uint8_t> image(body->GetCodeSize(), 0xFF);
        fusewright::FileSource(std::string(savePath))
            .ReadAt(0, image.data(), static_cast<uint32_t>(image.size()));
        char line[64];
        std::snprintf(line, sizeof line, "Security Disable Checksum: 0x%08X\n", ByteSum(image));
        checksums = std::string("The file checksum as below:\n") + line;
        // The security byte is changed only where it lies within the code.
        const uint32_t address = body->GetSecurityAddress();
        // The bounds test protects the write into image. For positions 0 to 7 one bit is cleared:
        // position 3 turns 0xFF into 0xF7, since the mask is ~0x08. A position of 8 or more sets
        // the whole byte to 0. Only this copy changes; the saved file keeps its byte.
        if (body->GetSecurityEnable() != 0 && address < image.size()) {
            const uint8_t bit = body->GetSecurityBitPos();
            image[address] = bit >= 8 ? 0 : static_cast<uint8_t>(image[address] & ~(1u << bit));
            std::snprintf(line, sizeof line, "Security Enable Checksum: 0x%08X\n", ByteSum(image));
            checksums += line;
        }
    }
    // Reached after success and failure alike, and before a message box waits for the user, so the
    // agent is not left in upload mode meanwhile.
    RestoreAgent(remembered);
    Remove(blankImage);
    Log(2, "<= FusewrightUploadDlg::OnBtnUpload(), i32RetVal = 0x%08X", dwRetVal);

    if (dwRetVal == 0) {
        char text[96];
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The time includes the checksum pass above.
        std::snprintf(text, sizeof text, "Fusewright upload success!!\nTotal Spend Time: %d (ms).",
                      static_cast<int>(platform::TickCount() - start));
        ProgramMessage(checksums.empty() ? std::string(text) : std::string(text) + "\n\n" + checksums,
                       platform::MB_ICONINFORMATION);
    } else {
        ProgramMessage(std::string(fusewright::ProcessResultText(dwRetVal)), platform::MB_OK);
        // A failed upload closes the dialog, whereas a failed compare leaves it open. reject()
        // does not leave this function, so the hooks below still run.
        QDialog::reject();
    }
    if (m_Hooks.enumDevice) {
        m_Hooks.enumDevice();
    }
    if (m_Hooks.updateInfo) {
        m_Hooks.updateInfo();
    }
}

// Uploads into a temporary file and compares that with the chosen one, so the file named in the
// save field is not touched.
void FusewrightUploadDlg::OnBtnCompare() {
    Log(2, "=> FusewrightUploadDlg::OnBtnCompare()");
    const C_CLString comparePath(m_pComparePath->text().toStdString());
    if (comparePath.empty()) {
        ProgramMessage("Please select compare file path.", platform::MB_OK);
        return;
    }
    const uint32_t start = platform::TickCount();
    const C_CLString uploaded = m_pCommon->GetTemplateFilePath(C_CLString("wmp"));
    C_CLString blankImage;
    const Remembered remembered = PrepareAgent(blankImage);
    if (m_Hooks.initUI) {
        m_Hooks.initUI(0);
    }
    C_CLString message;
    uint32_t dwRetVal = OnDoUploadAction(uploaded);
    // After a failed upload the compare is skipped; message then stays empty and the result code
    // supplies the text shown below.
    if (dwRetVal == 0 && Exists(uploaded)) {
        dwRetVal = OnDoVerifyAction(uploaded, comparePath, &message);
    }
    RestoreAgent(remembered);
    // Neither the uploaded data nor the blank image is needed after the compare.
    Remove(uploaded);
    Remove(blankImage);
    Log(2, "<= FusewrightUploadDlg::OnBtnCompare(), i32RetVal = %u", dwRetVal);

    // The message takes precedence over the code: a non-empty one is shown even when the code is
    // 0, and success needs both a zero code and an empty message. A failure without a message
    // falls back to the text for its code.
    if (dwRetVal == 0 && message.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "Fusewright Verify success!!\nTotal Spend Time: %d (ms).",
                      static_cast<int>(platform::TickCount() - start));
        ProgramMessage(text, platform::MB_ICONINFORMATION);
    } else if (!message.empty()) {
        ProgramMessage(std::string(message), platform::MB_OK);
    } else {
        ProgramMessage(std::string(fusewright::ProcessResultText(dwRetVal)), platform::MB_OK);
    }
    if (m_Hooks.enumDevice) {
        m_Hooks.enumDevice();
    }
}

// Runs the download that reads the chip, then lets the body's OTPUpload action list turn the
// returned data into the output file. Returns 0 on success. Callers must have run PrepareAgent,
// since the agent's upload mode is set there and not here.
uint32_t FusewrightUploadDlg::OnDoUploadAction(const C_CLString& UploadFilePath) {
    Log(2, "=> FusewrightUploadDlg::OnDoUploadAction(), UploadFilePath = %s", UploadFilePath.c_str());
    uint32_t dwRetVal = 0;
    const int32_t count = m_USBWriterAgent.GetFusewrightDeviceCount();
    // Exactly one writer must be connected. With several, the device at index 0 would be an
    // arbitrary choice, so two writers are refused just like none.
    if (count != 1) {
        dwRetVal = engine::kProcessWriterNotConnected;
    } else {
        // Cleared again at the end of this branch. There is no return in between, and an added one
        // would leave the flag set.
        m_pAgent->SetDownloadProcessFlag(1);
        if (m_Hooks.clearStatus) {
            m_Hooks.clearStatus();
        }
        TextList parts;
        for (const char* name : kUploadParts) {
            parts.Add(C_CLString(name));
        }
        C_ProgressAgent progress;
        progress.ShowProgressText("Fusewright Uploading mode ...");
        progress.SetProgressPos(0);
        I_QVUsbDeviceInfo* writer = m_USBWriterAgent.USB_GetFusewrightDeviceInfo(0);
        // A missing device record gives an empty serial number instead of a null access.
        const std::string serial = writer != nullptr ? writer->GetSerialNumber() : "";
        // Without a download hook nothing can be read, so that counts as a failed upload.
        dwRetVal = m_Hooks.runDownload ? m_Hooks.runDownload(parts, serial.c_str(), 1, &progress)
                                       : engine::kProcessUploadICFailed;
        uint32_t size = 0;
        // Declared ahead of the if chain because the second condition fills data and size and the
        // last branch reads them. The data is fetched only after a successful download, and the
        // pointer owns the buffer until the interpreter is done with it.
        std::unique_ptr<uint8_t[]> data;
        if (dwRetVal != 0) {
            Log(2, "**** FAIL: Upload Fail, Error Code = 0x%08X. ****", dwRetVal);
        } else if (data = m_pAgent->GetUploadData(&size); data == nullptr || size == 0) {
            // A download that brought no chip data back is no upload.
            Log(2, "**** FAIL: Get Upload Data Fail. ****");
            dwRetVal = engine::kProcessUploadICFailed;
        } else {
            C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
            fusewright::ActionScript actions;
            if (body != nullptr) {
                // The list depends on the body; without one, actions stays empty and the memory
                // start below is 0.
                actions = fusewright::ScriptOf(body->GetActionList(BodyActionSection::OTPUpload));
            }
            // The upload file is replaced only by a complete new one.
            platform::SafeSave output(Native(UploadFilePath));
            if (!output.Ok()) {
                Log(2, "**** FAIL: Upload: Create File Fail, File Path = %s. ****", UploadFilePath.c_str());
                // The same code is returned for a file that cannot be created and for a failed
                // commit. The actual cause goes to the log through SaveFailureText.
                dwRetVal = engine::kProcessPartOutsideImage;
            } else {
                fusewright::FileSink sink(output);
                const uint32_t memoryStart = body != nullptr ? body->GetMemoryStartAddress() : 0;
                dwRetVal = fusewright::UploadInterpreter(data.get(), size, memoryStart).Run(actions, sink);
                // Commit is tried only when the action list ran without error, so a partly written
                // result does not replace an existing file.
                if (dwRetVal == 0 && !output.Commit()) {
                    dwRetVal = engine::kProcessPartOutsideImage;
                }
            }
            // Placed after both branches so that one log line covers a file that was not created
            // as well as one that failed later.
            if (!output.Ok()) {
                Log(2, "**** FAIL: %s ****",
                    platform::SaveFailureText(Native(UploadFilePath), output.Failure(), output.Error())
                        .c_str());
            }
        }
        m_pAgent->SetDownloadProcessFlag(0);
    }
    Log(2, "<= FusewrightUploadDlg::OnDoUploadAction(), i32RetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}

// Compares two files by the body's verify list. Returns 0 on success; message, which may be null,
// receives a text for the user when there is one.
uint32_t FusewrightUploadDlg::OnDoVerifyAction(const C_CLString& SourceFilePath,
                                               const C_CLString& CompareFilePath, C_CLString* message) {
    Log(2, "=> FusewrightUploadDlg::OnDoVerifyAction(), SourceFilePath = %s, CompareFilePath = %s",
        SourceFilePath.c_str(), CompareFilePath.c_str());
    if (message != nullptr) {
        // Cleared first because OnBtnCompare treats a non-empty message as something to show
        // instead of success.
        message->clear();
    }
    uint32_t dwRetVal = 0;
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    fusewright::ActionScript actions;
    if (body != nullptr) {
        // The OTPFusewrightVerify list is preferred; OTPVerify is used only when the first one is
        // empty.
        actions = fusewright::ScriptOf(body->GetActionList(BodyActionSection::OTPFusewrightVerify));
        if (actions.empty()) {
            actions = fusewright::ScriptOf(body->GetActionList(BodyActionSection::OTPVerify));
        }
    }
    // any_of gives false for an empty list, so a missing body and two empty lists also end in the
    // branch that reports nothing compared.
    const bool compares = std::any_of(
        actions.begin(), actions.end(),
        [](const fusewright::ScriptAction& action) { return action.name == "C_WriterActionVerifyBuffer"; });
    // Tested before the list, so a missing file is reported by its code alone, with the message
    // left empty.
    if (!Exists(SourceFilePath) || !Exists(CompareFilePath)) {
        dwRetVal = engine::kProcessCompareFailed;
    } else if (!compares) {
        // A list without a buffer compare (or no list at all) would report success for files
        // that were never compared.
        Log(3, "**** FAIL: Verify: The verify list compares nothing. ****");
        dwRetVal = engine::kProcessCompareFailed;
        if (message != nullptr) {
            *message = C_CLString(kNothingComparedText);
        }
    } else {
        fusewright::FileSource compare{std::string(CompareFilePath)};
        fusewright::FileSource uploaded{std::string(SourceFilePath)};
        std::string text;
        // The compare file goes in first and the uploaded one second, the reverse of this method's
        // own parameters. Both have the same type, so the compiler would not notice a swap.
        dwRetVal = fusewright::VerifyInterpreter().Run(actions, compare, uploaded, &text);
        if (message != nullptr) {
            *message = C_CLString(text);
        }
    }
    Log(2, "<= FusewrightUploadDlg::OnDoVerifyAction(), i32RetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}
