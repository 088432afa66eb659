// The Read/Upload dialog against an emulated writer with a chip in its socket: the chip's bytes
// come back into the output file through the body's upload list, and a compare reports the first
// difference. The body is the sample ZT100A, whose description the tests extend where they need.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/dialogs/FusewrightUploadDlg.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"
#include "platform/TempDir.h"
#include "platform/qt/testing/FieldGeometry.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/SaveFaults.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using fwtests::PrivateFiles;
using fwtests::ReadAll;

constexpr char kSerial[] = "QVUPLOAD01";
constexpr uint32_t kCodeSize = 0x4800;  // ZT100A: 18 KB from address 0

// The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
// the file closed before the caller's next line. An existing file is truncated first. A failed
// open or write goes unreported here.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test works on the body's description in the program folder itself, so the constructor keeps
// the original bytes and the destructor writes them back, even after a failed assertion. A test
// that needs another description calls EditBody before it builds the window, then SelectBody, then
// Press, and reads the outcome from ui_, closed_ and the files.
class UploadDialogTest : public fwtests::WindowTest {
protected:
    UploadDialogTest() {
        body_ = fwtests::ProgramFolder() + "DeviceInfo/ZT100A.dev";
        original_ = ReadAll(body_);
        // The upload's part list asks for the body's second firmware, which the sample set lacks.
        subFirmware_ = fwtests::ProgramFolder() + "Firmware/ZT100A_Sub.bin";
        WriteAll(subFirmware_, Bytes(4096, 0x5A));
        chip_.resize(kCodeSize);
        for (uint32_t i = 0; i < kCodeSize; ++i) {
            // The second term shifts the pattern by one on each 256-byte page. Without it all
            // pages would be equal, since 7 * 256 is a multiple of 256, and a block read from the
            // wrong page could pass. Offset 0 holds 0x00 and offset 0x100 holds 0x01.
            chip_[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        }
    }
    ~UploadDialogTest() override {
        WriteAll(body_, original_);
        fs::remove(subFirmware_);
    }

    // Extends the body's description: lines after a section header (a new section when missing)
    // and key replacements.
    void EditBody(const std::string& section, const std::string& lines,
                  const std::vector<std::pair<std::string, std::string>>& replace = {},
                  const std::string& appended = "") {
        // Starts from the bytes kept by the constructor, not from the file on disk, so a second
        // call drops the edits of the first instead of adding to them.
        std::string text(original_.begin(), original_.end());
        for (const auto& [from, to] : replace) {
            // Only the first occurrence is replaced. The text sought must be present: otherwise
            // find gives npos and replace throws std::out_of_range.
            text.replace(text.find(from), from.size(), to);
        }
        const std::string header = "[" + section + "]\n";
        const size_t at = text.find(header);
        // Lines for a section that exists go directly under its header, ahead of the keys it
        // already has. The header must match exactly, including the newline after the bracket.
        text =
            at == std::string::npos ? text + "\n" + header + lines : text.insert(at + header.size(), lines);
        // Goes in verbatim at the very end, so a new section passed this way has to bring its own
        // header and leading newline.
        text += appended;
        WriteAll(body_, Bytes(text.begin(), text.end()));
    }
    void PlugWriterWithChip() {
        emulator::WriterIdentity id;
        id.serial = kSerial;
        ASSERT_TRUE(writers_.Plug(id));
        ASSERT_TRUE(writers_.SetChip(kSerial, chip_));
    }
    // Opens the dialog from the window, fills both paths and presses the button.
    void Press(CFusewrightDlg& dlg, int button, const std::string& savePath, const std::string& comparePath) {
        // The runner stands in for the modal loop: OnBtnUpload hands it the dialog, and the click
        // is handled before mouseClick returns, so messages and files can be checked once Press is
        // back.
        dlg.SetModalRunner([&](QDialog& dialog) {
            dialog.show();
            dialog.findChild<QLineEdit*>("id1044")->setText(QString::fromStdString(savePath));
            dialog.findChild<QLineEdit*>("id1045")->setText(QString::fromStdString(comparePath));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("id%1").arg(button)),
                              Qt::LeftButton);
            // Has to be read before the hide below, which would make every dialog look closed. It
            // is true only if the click itself made the dialog go away.
            closed_ = !dialog.isVisible();
            dialog.hide();
            return 0;
        });
        dlg.Action(fusewright::ID_UPLOAD)->setEnabled(true);
        dlg.OnBtnUpload();
    }
    void SelectBody(CFusewrightDlg& dlg) {
        dlg.show();
        ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
        // Drops whatever selecting the body reported, so that tests which count messages start
        // from zero.
        ui_.Clear();
    }

    std::string body_, subFirmware_;
    Bytes original_;
    Bytes chip_;
    bool closed_ = false;
    fwtest::TestFolder files_;
    emulator::Emulator writers_{emulatorRoot_.Path()};
    platform::FakeClock clock_;
    // The sleeper holds the clock's address and the two scoped objects refer to both, so this
    // order of declaration matters: members are destroyed in reverse, and the scopes end before
    // the objects they refer to.
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    fusewright::ScopedProgressFunctions quietProgress_{
        {[](const char*) {}, [](int32_t) { return 0; }, [](const char*) {}}};
};

TEST_F(UploadDialogTest, UploadSavesTheChipAndRestoresTheSetUp) {
    PlugWriterWithChip();
    CFusewrightDlg dlg;
    SelectBody(dlg);
    C_FusewrightAgent& agent = *dlg.Agent();
    // Recognisable values set ahead of the upload, so the checks at the end can tell a restored
    // set-up from a reset one. The start address 0x10 also shows that the upload does not follow
    // the agent's range, as the output must equal the whole chip from offset 0.
    agent.SetBinFileCheckSum(0x1234);
    agent.SetStartAddress(0x10);
    agent.SetEndAddress(0x47FF);
    // Taken after the body is selected, so files that the selection itself creates don't count as
    // left over from the upload.
    const std::set<std::string> before = PrivateFiles();
    const std::string out = files_.Path() + "/chip.bin";
    Press(dlg, 1126, out, "");

    ASSERT_FALSE(ui_.Messages().empty());
    const std::string text = ui_.Messages().back().text;
    // rfind with position 0 is a prefix test; the elapsed time that follows is left unchecked.
    EXPECT_EQ(text.rfind("Fusewright upload success!!\nTotal Spend Time: ", 0), 0u) << text;
    EXPECT_EQ(ui_.Messages().back().flags, platform::MB_ICONINFORMATION);
    EXPECT_FALSE(closed_);
    EXPECT_EQ(ReadAll(out), chip_);
    // The set-up is as it was, and the blank image is gone.
    EXPECT_EQ(agent.GetUploadAction(), 0);
    EXPECT_TRUE(std::string(agent.GetTempFilePath()).empty());
    EXPECT_EQ(agent.GetBinFileCheckSum(), 0x1234u);
    EXPECT_EQ(agent.GetStartAddress(), 0x10u);
    EXPECT_EQ(agent.GetEndAddress(), 0x47FFu);
    EXPECT_EQ(agent.GetDownloadProcessFlag(), 0);
    EXPECT_EQ(PrivateFiles(), before);
}

TEST_F(UploadDialogTest, ChecksumsOfTheSavedFileWithAndWithoutTheSecurityByte) {
    EditBody("FusewrightInfo", "GetChecksumFromUploadFile=1\n", {{"SecurityEnable=0", "SecurityEnable=1"}},
             "\n[SecurityInfo]\nSecurityAddress=0x47F0\nSecurityBitPos=8\n");
    PlugWriterWithChip();
    CFusewrightDlg dlg;
    SelectBody(dlg);
    Press(dlg, 1126, files_.Path() + "/chip.bin", "");
    uint32_t sum = 0;
    for (uint8_t b : chip_) {
        sum += b;
    }
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "\n\nThe file checksum as below:\nSecurity Disable Checksum: 0x%08X\n"
                  "Security Enable Checksum: 0x%08X\n",
                  sum, sum - chip_[0x47F0]);
    ASSERT_FALSE(ui_.Messages().empty());
    const std::string text = ui_.Messages().back().text;
    // A shorter text would make the subtraction below wrap around, and substr would throw instead
    // of the test failing cleanly.
    ASSERT_GE(text.size(), std::strlen(expected));
    EXPECT_EQ(text.substr(text.size() - std::strlen(expected)), expected);
}

TEST_F(UploadDialogTest, TheSavedFileSurvivesKillsAndAFullDisk) {
    PlugWriterWithChip();
    CFusewrightDlg dlg;
    SelectBody(dlg);
    fwtest::ExpectSaveSurvivesFaults(
        [&](const std::string& path) {
            // The callback may run more than once, and a success message from an earlier run must
            // not be taken for the result of this one.
            ui_.Clear();
            Press(dlg, 1126, path, "");
            return !ui_.Messages().empty() &&
                   ui_.Messages().back().text.rfind("Fusewright upload success", 0) == 0;
        },
        "chip.bin");
}

TEST_F(UploadDialogTest, WithoutAWriterTheEarlierOutputStaysAndTheDialogCloses) {
    CFusewrightDlg dlg;
    SelectBody(dlg);
    const std::string out = files_.Path() + "/old.bin";
    // Three known bytes, far shorter than a chip image, show whether the failed upload truncated
    // or replaced the file.
    WriteAll(out, {1, 2, 3});
    Press(dlg, 1126, out, "");
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Fusewright is not connected.");
    EXPECT_TRUE(closed_);
    EXPECT_EQ(ReadAll(out), Bytes({1, 2, 3}));
}

// No writer is plugged in, yet the only messages are the two prompts, so a missing path is
// reported ahead of a missing connection.
TEST_F(UploadDialogTest, EmptyPathsAreAskedFor) {
    CFusewrightDlg dlg;
    SelectBody(dlg);
    Press(dlg, 1126, "", "");
    Press(dlg, 1128, "", "");
    ASSERT_EQ(ui_.Messages().size(), 2u);
    EXPECT_EQ(ui_.Messages()[0].text, "Please select file path.");
    EXPECT_EQ(ui_.Messages()[1].text, "Please select compare file path.");
}

TEST_F(UploadDialogTest, CompareReportsTheFirstDifferenceAndLeavesNoTemporaryFile) {
    EditBody("OTPFusewrightVerify",
             "ActionCount=5\nAction00=CB,0,0x4800,0\nAction01=CB,1,0x4800,0\nAction02=RF,0,0,0x4800,0,30\n"
             "Action03=RO,1,0,0x4800,0,60\nAction04=VB,0,1,0,0,0x4800,0,90\n");
    PlugWriterWithChip();
    CFusewrightDlg dlg;
    SelectBody(dlg);
    const std::set<std::string> before = PrivateFiles();
    const std::string compare = files_.Path() + "/expected.bin";
    Bytes expected = chip_;
    // The first compare runs on identical data, which shows that the list above can succeed before
    // the difference is introduced.
    WriteAll(compare, expected);
    Press(dlg, 1128, "", compare);
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages().back().text.rfind("Fusewright Verify success!!\nTotal Spend Time: ", 0), 0u)
        << ui_.Messages().back().text;

    ui_.Clear();
    // Both sides held 0x70 here. Changing each to its own value fixes the order in the message:
    // Data1 comes from the compare file and Data2 from the chip.
    expected[0x10] = 0x12;
    chip_[0x10] = 0x34;
    ASSERT_TRUE(writers_.SetChip(kSerial, chip_));
    WriteAll(compare, expected);
    Press(dlg, 1128, "", compare);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Verify fail, Offset: 0x00000010, Data1: 0x12, Data2: 0x34");
    EXPECT_FALSE(closed_);
    // Covers both compares, the one that matched and the one that stopped at a difference.
    EXPECT_EQ(PrivateFiles(), before);
}

TEST_F(UploadDialogTest, CompareWithAVerifyListThatComparesNothingIsNoSuccess) {
    // Without its own compare list the dialog takes the verify list, which here reads both sides
    // but only runs a writer-side verify, which the dialog cannot; no list compares nothing either.
    const std::pair<std::string, std::string> noOwnList{"[OTPFusewrightVerify]\nActionCount=5",
                                                        "[OTPFusewrightVerify]\nActionCount=0"};
    const std::vector<std::pair<std::string, std::string>> bodies[] = {
        {noOwnList},
        {noOwnList, {"[OTPVerify]\nActionCount=4", "[OTPVerify]\nActionCount=0"}},
    };
    for (const auto& replace : bodies) {
        // The inserted lines are empty, so only the replacements matter. Each pass begins from the
        // original description, which is why the second case repeats noOwnList.
        EditBody("OTPUpload", "", replace);
        PlugWriterWithChip();
        CFusewrightDlg dlg;
        SelectBody(dlg);
        const std::string compare = files_.Path() + "/other.bin";
        // All zeros differs from the chip's pattern, so a success message here would be plainly
        // false.
        WriteAll(compare, Bytes(kCodeSize, 0x00));
        Press(dlg, 1128, "", compare);
        ASSERT_EQ(ui_.Messages().size(), 1u);
        EXPECT_EQ(ui_.Messages()[0].text, FusewrightUploadDlg::kNothingComparedText);
        EXPECT_FALSE(closed_);
        // The next pass plugs in a writer with the same serial again.
        writers_.Unplug(kSerial);
    }
}

TEST_F(UploadDialogTest, UploadAndCompareClearTheStatusPage) {
    PlugWriterWithChip();
    CFusewrightDlg dlg;
    SelectBody(dlg);
    auto* status = CFusewrightStatusInfoDlg::Instance()->findChild<QPlainTextEdit*>();
    ASSERT_NE(status, nullptr);
    // The order matters: the upload writes chip.bin, which the compare then takes as its file. The
    // old text is put back for each button, so each has to clear it by itself.
    for (int button : {1126, 1128}) {
        status->setPlainText(QStringLiteral("text of an earlier run"));
        Press(dlg, button, files_.Path() + "/chip.bin", files_.Path() + "/chip.bin");
        EXPECT_FALSE(status->toPlainText().contains(QStringLiteral("earlier"))) << button;
    }
}

TEST_F(UploadDialogTest, PathFieldsShowAnOrdinaryPathWhole) {
    CFusewrightDlg dlg;
    const std::string path = "/home/operator/Fusewright/Lot_2291/Uploads/ZT100A_Chip_17.bin";
    // The paths are set on the agent before the dialog is built, because the dialog fills its
    // fields from there.
    dlg.Agent()->SetUploadFilePath(C_CLString(path));
    dlg.Agent()->SetCompareFilePath(C_CLString(path));
    FusewrightUploadDlg dialog(dlg.Agent(), dlg.Common(), {});
    dialog.show();
    for (const char* id : {"id1044", "id1045"}) {
        auto* field = dialog.findChild<QLineEdit*>(id);
        ASSERT_NE(field, nullptr) << id;
        EXPECT_EQ(field->text().toStdString(), path);
        // A line edit scrolls to keep its cursor in view, so the cursor goes to the start before
        // the visible text is measured.
        field->setCursorPosition(0);
        EXPECT_EQ(fwtest::WholeTextProblem(*field), "");
    }
}

TEST_F(UploadDialogTest, BrowsingSetsOrEmptiesTheAgentsPaths) {
    CFusewrightDlg dlg;
    SelectBody(dlg);
    FusewrightUploadDlg dialog(dlg.Agent(), dlg.Common(), {});
    // The answers are used up in order: the upload browse gets a path, and the compare browse gets
    // nullopt, which stands for a cancelled file dialog.
    ui_.AnswerDialog(std::string("/data/up.bin"));
    ui_.AnswerDialog(std::nullopt);
    dialog.OnBtnBrowseUploadFile();
    dialog.OnBtnBrowseCompareFile();
    EXPECT_EQ(std::string(dlg.Agent()->GetUploadFilePath()), "/data/up.bin");
    EXPECT_TRUE(std::string(dlg.Agent()->GetCompareFilePath()).empty());
    ASSERT_EQ(ui_.Dialogs().size(), 2u);
    EXPECT_EQ(ui_.Dialogs()[0].filter, "Binary Files (*.bin)|*.bin||");
    // Cancel empties a field that held a path.
    ui_.AnswerDialog(std::nullopt);
    dialog.OnBtnBrowseUploadFile();
    EXPECT_TRUE(std::string(dlg.Agent()->GetUploadFilePath()).empty());
}

}  // namespace
