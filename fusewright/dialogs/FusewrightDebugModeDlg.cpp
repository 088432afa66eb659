/*
 * Gathers the debug commands for a writer in one dialog: reading, setting and resetting its ID,
 * showing firmware details, turning a saved application area into a text file and listing the
 * versions of HDB files. A button runs its handler at once, while the checkbox waits for OK.
 * Handlers call the agent, the writer process or the common helper and report through message
 * boxes or a nested dialog, which m_RunModal runs.
 */
#include "fusewright/dialogs/FusewrightDebugModeDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightFirmwareInfoDlg.h"
#include "fusewright/dialogs/FusewrightInputDlg.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/AppAreaDump.h"
#include "fusewright/support/ProcessErrorMessage.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/SafeSave.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

using fusewright::Log;
using fusewright::WithId;

namespace {

constexpr char kAppAreaFileName[] = "ScribeII_SPI_AppArea.bin";
constexpr char kParseFileName[] = "ScribeII_Parse_File.txt";
constexpr char kVersionListFileName[] = "HDBVersionList.dat";
// The writer's whole flash; no saved application area is larger.
constexpr off_t kMostAppAreaBytes = 32 * 1024 * 1024;

int Message(const std::string& text, const char* caption, unsigned flags) {
    return platform::ShowMessageBox(text, caption, flags);
}

// Reads a whole file of at most kMostAppAreaBytes through one open; false when it cannot be read
// or is larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, bool& tooLarge) {
    const bool read = base::ReadRegularFile(path.c_str(), kMostAppAreaBytes, bytes);
    // errno is looked at only after a failed read, as a stale EFBIG from an earlier call would
    // otherwise count; the caller uses the flag to choose its message.
    tooLarge = !read && errno == EFBIG;
    return read;
}

// Replaces the file with the text once the text is written whole; the earlier file stays on
// failure.
bool WriteNewTextFile(const std::string& path, const std::string& text) {
    // failure and error feed the log line only; callers learn just the bool and word their own
    // message.
    platform::SaveFailure failure = platform::SaveFailure::None;
    int error = 0;
    if (platform::SaveFile(path, text, {}, &failure, &error))
        return true;
    Log(2, "**** FAIL: %s ****", platform::SaveFailureText(path, failure, error).c_str());
    return false;
}

// Whether a file of that path would lie in the program's private temporary folder, however the
// path reaches it (links, "..", a temporary folder named through a link).
bool InPrivateFolder(const std::string& path) {
    char folder[PATH_MAX];
    // The folder is resolved rather than the file, because the output may not exist yet and
    // realpath fails on a missing path. A folder that cannot be resolved counts as not private,
    // which leaves the verdict to the write attempt.
    if (::realpath(platform::FolderOf(path).c_str(), folder) == nullptr)
        return false;
    const std::string folderText = folder;
    // For the root the folder text is dropped, so the joined path is "/name" and not "//name".
    if (platform::InPrivateTempDir((folderText == "/" ? "" : folderText) + "/" + platform::NameOf(path)))
        return true;
    char privateFolder[PATH_MAX];
    // Second test, for a private folder whose own path runs through a link: both sides are
    // resolved before they are compared.
    return ::realpath(platform::PrivateTempDir().c_str(), privateFolder) != nullptr && folderText == privateFolder;
}

}  // namespace

// pAgent must be valid already here, since OnInitDialog runs at the end of the constructor and
// reads the checkbox state from it.
FusewrightDebugModeDlg::FusewrightDebugModeDlg(C_FusewrightAgent* pAgent, C_WriterProcess* pWriterProcess,
                                               CFusewrightCommon* pCommon, ModalRunner runModal,
                                               QWidget* parent)
    : QDialog(parent),
      m_pAgent(pAgent),
      m_pWriterProcess(pWriterProcess),
      m_pCommon(pCommon),
      m_RunModal(std::move(runModal)) {
    setObjectName(QStringLiteral("IDD_159"));
    setWindowTitle(QStringLiteral("Debug Information"));
    // An empty runner falls back to exec(); a runner passed in decides how the nested dialogs run.
    if (!m_RunModal) {
        m_RunModal = [](QDialog& dialog) { return dialog.exec(); };
    }
    auto* layout = new QVBoxLayout(this);
    m_pSaveDebugFile = WithId(new QCheckBox(QStringLiteral("Save Debug File"), this), 1065);
    layout->addWidget(m_pSaveDebugFile);
    auto* grid = new QGridLayout;
    struct Button {
        int id;
        const char* text;
        void (FusewrightDebugModeDlg::*handler)();
    };
    const Button buttons[] = {
        {1084, "Read Writer ID", &FusewrightDebugModeDlg::OnBtnReadWriterID},
        {1085, "Set Writer ID", &FusewrightDebugModeDlg::OnBtnSetWriterID},
        {1083, "Reset Writer ID", &FusewrightDebugModeDlg::OnBtnResetWriterID},
        {1082, "Firmware Information", &FusewrightDebugModeDlg::OnBtnFirmwareInformation},
        {1086, "Download Information", &FusewrightDebugModeDlg::OnBtnDownloadInformation},
        {1154, "Output HDB Files Version", &FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion},
    };
    int position = 0;
    for (const Button& button : buttons) {
        auto* push = WithId(new QPushButton(QString::fromLatin1(button.text), this), button.id);
        // Keeps Enter for OK instead of the command button that has the focus.
        push->setAutoDefault(false);
        // handler is copied into the lambda because buttons is a local array that is gone when the
        // click arrives.
        connect(push, &QPushButton::clicked, this, [this, handler = button.handler] { (this->*handler)(); });
        // Two buttons a row: position 5, the last, lands in row 2, column 1.
        grid->addWidget(push, position / 2, position % 2);
        ++position;
    }
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    WithId(box->button(QDialogButtonBox::Ok), 1);
    WithId(box->button(QDialogButtonBox::Cancel), 2);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    layout->addWidget(box);
    OnInitDialog();
}

void FusewrightDebugModeDlg::OnInitDialog() {
    m_pSaveDebugFile->setChecked(m_pAgent->GetDebugSaveFileStatus() != 0);
}

// The one place where the checkbox reaches the agent; on Cancel the agent keeps its earlier
// status. Commands already run are not undone by either.
void FusewrightDebugModeDlg::OnOK() {
    m_pAgent->SetDebugSaveFileStatus(m_pSaveDebugFile->isChecked() ? 1 : 0);
    accept();
}

void FusewrightDebugModeDlg::OnCancel() {
    QDialog::reject();
}

void FusewrightDebugModeDlg::OnBtnReadWriterID() {
    Log(2, "=> FusewrightDebugModeDlg::OnBtnReadWriterID()");
    C_CLString id;
    m_pWriterProcess->GetWriterID(id);
    Message(id.empty() ? std::string("No Writer ID Information.") : std::string(id), "Read Writer ID",
            platform::MB_ICONINFORMATION);
    Log(2, "<= FusewrightDebugModeDlg::OnBtnReadWriterID()");
}

void FusewrightDebugModeDlg::OnBtnSetWriterID() {
    Log(2, "=> FusewrightDebugModeDlg::OnBtnSetWriterID()");
    // The menu command's box and rule: an ID the writer cannot keep whole is refused by the box.
    const std::unique_ptr<CFusewrightInputDlg> box = CFusewrightInputDlg::MakeWriterIdBox();
    m_RunModal(*box);
    // The answer is taken from the box itself, not from the runner's return value, so a custom
    // runner has to leave the result set in the box.
    if (box->result() == QDialog::Accepted) {
        const uint32_t result = m_pWriterProcess->SetWriterID(C_CLString(box->GetWriterIdText()));
        if (result == 0) {
            Message("Set Writer ID Completed!", "Set Writer ID", platform::MB_ICONINFORMATION);
        } else {
            // Any nonzero code gets this one text; the code itself goes to the log.
            Message("Input Data is failed, please check!", "Set Writer ID", platform::MB_ICONEXCLAMATION);
        }
        Log(2, "<= FusewrightDebugModeDlg::OnBtnSetWriterID(), i32RetVal = 0x%08X", result);
        return;
    }
    Log(2, "<= FusewrightDebugModeDlg::OnBtnSetWriterID()");
}

void FusewrightDebugModeDlg::OnBtnResetWriterID() {
    Log(2, "=> FusewrightDebugModeDlg::OnBtnResetWriterID()");
    // An empty writer-ID block: the ID bytes all 0x00, the rest 0xFF.
    uint8_t block[C_WriterProcess::kWriterIDBlockSize];
    // The order matters: the whole block first, then the ID bytes over it; the other way round
    // would wipe the zeros.
    std::fill(std::begin(block), std::end(block), 0xFF);
    std::fill(block, block + C_WriterProcess::kWriterIDSize, 0x00);
    const uint32_t result =
        m_pWriterProcess->WriteUserAreaOfWriter(m_pAgent->GetUserAreaSectorOffset(), block, sizeof block);
    if (result == 0) {
        Message("Reset Writer ID Completed!", "Rese Writer ID", platform::MB_ICONINFORMATION);
    } else {
        Message("Reset Writer ID failed.\n" + fusewright::ProcessErrorMessage(result), "Rese Writer ID",
                platform::MB_ICONEXCLAMATION);
    }
    Log(2, "<= FusewrightDebugModeDlg::OnBtnResetWriterID(), i32RetVal = 0x%08X", result);
}

void FusewrightDebugModeDlg::OnBtnFirmwareInformation() {
    // Lives on the stack, so the runner must be done with the dialog when it returns.
    CFusewrightFirmwareInfoDlg dialog(m_pAgent, m_pCommon);
    m_RunModal(dialog);
}

std::string FusewrightDebugModeDlg::ParseFilePath(const std::string& chosen) {
    // "/a/b/x.bin" gives "/a/b/ScribeII_Parse_File.txt"; a name without a slash gives the bare
    // file name, relative to the working directory.
    const size_t slash = chosen.rfind('/');
    return (slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1)) + kParseFileName;
}

void FusewrightDebugModeDlg::OnBtnDownloadInformation() {
    Log(2, "=> FusewrightDebugModeDlg::OnBtnDownloadInformation()");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.fileName = kAppAreaFileName;
    request.filter = "Binary Files (*.bin)|*.bin|";
    request.defaultExtension = "bin";
    const std::optional<std::string> chosen = platform::ShowFileDialog(request);
    // Leaving the file dialog without a path ends quietly, with no message box.
    if (!chosen) {
        Log(2, "<= FusewrightDebugModeDlg::OnBtnDownloadInformation()");
        return;
    }

    // Only reports; the caller still has to return after it.
    const auto fail = [](const char* text) {
        Message(text, "File Fail", platform::MB_ICONERROR);
        Log(2, "<= FusewrightDebugModeDlg::OnBtnDownloadInformation(), %s", text);
    };
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadWholeFile(*chosen, bytes, tooLarge)) {
        // A file over the size limit gets the same text as one that is no application area; other
        // read failures get their own.
        fail(tooLarge ? "The loaded file failed, please check!" : "It can't read the selected file.");
        return;
    }
    const tagPartInfoHeader* parts = m_pAgent->GetPartInfoHeader();
    // When the agent has no part header, an empty one is passed, so the null pointer is not
    // dereferenced.
    const fusewright::AppAreaDump dump = fusewright::DescribeAppArea(
        bytes.data(), bytes.size(), parts != nullptr ? *parts : tagPartInfoHeader());
    // Three statuses leave the function here; only Ok goes on to write a file.
    switch (dump.status) {
        case fusewright::AppAreaDumpStatus::NotAnAppArea:
        case fusewright::AppAreaDumpStatus::DamagedLayout:
            fail("The loaded file failed, please check!");
            return;
        case fusewright::AppAreaDumpStatus::NoDeviceInfo:
            fail("It can't find the device information data, please check!");
            return;
        case fusewright::AppAreaDumpStatus::Ok:
            break;
    }
    // The text must outlive the program, so it never goes into the private temporary folder:
    // beside the file it was read from, where the user finds it; when that folder is the private
    // one (the download's own debug file lies there) or cannot take the file, into the user's
    // temporary folder.
    std::string output = ParseFilePath(*chosen);
    // The folder test comes first and short-circuits, so nothing is written into the private
    // folder before the fallback is taken.
    if (InPrivateFolder(output) || !WriteNewTextFile(output, dump.text)) {
        // Joined without a separator, so UserTempDir() has to end in a slash.
        output = platform::UserTempDir() + kParseFileName;
        if (!WriteNewTextFile(output, dump.text)) {
            Message("Fail to write \"" + output + "\".", "File Fail", platform::MB_ICONERROR);
            Log(2, "<= FusewrightDebugModeDlg::OnBtnDownloadInformation(), the text file cannot be written");
            return;
        }
    }
    Message("Output to \" " + output + " \" success.", "Success", platform::MB_ICONINFORMATION);
    Log(2, "<= FusewrightDebugModeDlg::OnBtnDownloadInformation()");
}

void FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion() {
    Log(2, "=> FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion()");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Folder;
    request.caption = "Select HDF file folder";
    const std::optional<std::string> chosen = platform::ShowFileDialog(request);
    // Unlike in the download command, leaving the dialog without a choice is reported as an error.
    if (!chosen || chosen->empty()) {
        Message("Fail to select folder, please check.", "Error", platform::MB_ICONERROR);
        Log(2, "<= FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion()");
        return;
    }
    std::string folder = *chosen;
    // Turns "/a/b//" into "/a/b"; the size test keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string output = folder + "/" + kVersionListFileName;

    C_CLElementArray<C_CLString> files;
    m_pCommon->GetFileListByExtension(C_CLString(folder), "hdb", files, true);
    char line[512];
    // VERSION_COUNT is the number of files found, in hex and before any decoding: ten files give
    // 0xA.
    std::snprintf(line, sizeof line, "[%s]\n%s=\n\n[%s]\n%s=0x%X\n", "TOOLVERSION", "BETAVERSION",
                  "FIRMWAREVERSION", "VERSION_COUNT", static_cast<unsigned>(files.GetCount()));
    std::string text = line;
    for (int i = 0; i < files.GetCount(); ++i) {
        const C_CLString path = files.GetAt(i);
        uint32_t isHdb = 0, kind = 0, version = 0;
        const C_CLString decoded = m_pCommon->GetHDBDecodeFile(path, &isHdb, &kind, &version);
        // A skipped file leaves a gap in the numbering, because the number is its list position:
        // with the second of three skipped, VERSION_0000 and VERSION_0002 remain.
        if (!isHdb) {
            continue;  // the decode handed back the file itself: it stays as it is
        }
        // A differing path is a decoded copy, removed here; without the comparison the user's own
        // file could be deleted.
        if (std::string(decoded) != std::string(path)) {
            ::unlink(decoded.c_str());
        }
        std::snprintf(line, sizeof line, "%s%04X=%s,0x%08X\n", "VERSION_", static_cast<unsigned>(i),
                      std::string(m_pCommon->GetFileName(path, false)).c_str(), version);
        // Cuts the trailing newline off for the log; the text file keeps it.
        Log(2, "%s", std::string(line, std::strlen(line) - 1).c_str());
        text += line;
    }
    // Written once, after the loop, so a failure leaves an earlier list as it was.
    if (!WriteNewTextFile(output, text)) {
        Message("Fail to write \"" + output + "\".", "Error", platform::MB_ICONERROR);
        Log(2, "<= FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion(), the list cannot be written");
        return;
    }
    Message(output, "Success", platform::MB_ICONINFORMATION);
    Log(2, "<= FusewrightDebugModeDlg::OnBtnOutputHDBFilesVersion()");
}
