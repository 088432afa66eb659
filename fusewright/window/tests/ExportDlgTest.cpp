/*
 * Drives the two export dialogs with simulated clicks and text, then checks what reached the
 * agent, the recorded message boxes, the file dialogs and the disk. Widgets are looked up by
 * object name, so these tests depend on the ids in the dialogs. The advance-settings and
 * export-check tests own a bare agent and route messages and file dialogs into a recording UI,
 * while the package test takes its agent, common object and writer process from a real main
 * window. Dialogs receive raw pointers to these objects, which therefore have to outlive them.
 * Table-driven tests reset the agent fields and the recorder before each case, because both carry
 * over between cases.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "fusewright/dialogs/FusewrightExportAdvanceDlg.h"
#include "fusewright/dialogs/FusewrightExportDlg.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/qt/testing/FieldGeometry.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using fwtests::WindowTest;

// Adds the bytes as unsigned values, so 0xFF counts as 255, and the sum wraps modulo 2^32. The
// bytes 01 02 03 give 6. The package test compares this with the header slots.
uint32_t ByteSum(const std::string& path) {
    uint32_t sum = 0;
    for (uint8_t byte : fwtest::ReadBytes(path))
        sum += byte;
    return sum;
}

// ASSERT_NE returns from this helper only, so after a missing widget the calling test is marked
// failed but carries on with its next line.
void Click(QWidget* dialog, const char* id) {
    QWidget* button = dialog->findChild<QWidget*>(QString::fromLatin1(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the whole text in one go, so passing an empty string clears a field that the dialog
// filled in.
void SetText(QWidget* dialog, const char* id, const std::string& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromStdString(text));
}

// GoogleTest's ASSERT macros need a function returning void, so a missing edit is reported through
// a marker text that makes the caller's comparison fail.
std::string Text(QWidget* dialog, const char* id) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(id));
    return edit != nullptr ? edit->text().toStdString() : std::string("<no edit>");
}

// A file of the sandbox's program folder that exists for one test only.
class ScopedProgramFile {
public:
    // The two parts are joined without adding a separator, so the relative name is passed without
    // a leading slash.
    ScopedProgramFile(const std::string& relative, const std::string& content)
        : path_(fwtests::ProgramFolder() + relative) {
        fwtest::WriteFile(path_, content);
    }
    // Removing a file that is already gone is no error, so a test may delete it earlier.
    ~ScopedProgramFile() { fs::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// ---- Advance settings ----

class AdvanceDlgTest : public testing::Test {
protected:
    AdvanceDlgTest() : useUi_(ui_) {}
    // Declared before useUi_, which is constructed from it: members are built in this order and
    // destroyed in reverse, so the recorder outlives its registration.
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_;
    C_FusewrightAgent agent_;
};

// A refusal has to leave all three stored values as they were and the dialog open. An accepted Set
// stores all three, empty values included.
TEST_F(AdvanceDlgTest, SetStoresOnlyWhenBothRulesPass) {
    struct Case {
        const char *oldId, *newId, *password, *confirm;
        const char* message;  // nullptr: stored
    };
    // The two IDs must be both empty or both filled in and different. "abc" against "abC" passes,
    // so the comparison is case-sensitive, and two empty IDs pass although they are equal. The
    // passwords must match even when the first is empty: "" against "x" is refused, while two
    // empty ones are stored.
    const Case cases[] = {
        {"W1", "", "", "", "The Writer ID are failed, please check!"},
        {"", "W2", "", "", "The Writer ID are failed, please check!"},
        {"abc", "abc", "", "", "The Writer ID are failed, please check!"},
        {"W1", "W2", "secret-1", "secret-2", "The passwords are mismatch, please check!"},
        {"W1", "W2", "", "x", "The passwords are mismatch, please check!"},
        {"abc", "abC", "Pa55", "Pa55", nullptr},
        {"", "", "", "", nullptr},
    };
    for (const Case& c : cases) {
        // These starting values occur in none of the cases, so an untouched field can be told from
        // one that was overwritten, even with an empty string.
        agent_.SetOldWriterID("before-old");
        agent_.SetNewWriterID("before-new");
        agent_.SetPasswordForMassProduction("before-pass");
        ui_.Clear();
        CFusewrightExportAdvanceDlg dlg(&agent_);
        dlg.show();
        SetText(&dlg, "id1044", c.oldId);
        SetText(&dlg, "id1046", c.newId);
        SetText(&dlg, "id1045", c.password);
        SetText(&dlg, "id1048", c.confirm);
        Click(&dlg, "id1");
        const std::string label = std::string(c.oldId) + "|" + c.newId + "|" + c.password;
        if (c.message != nullptr) {
            ASSERT_EQ(ui_.Messages().size(), 1u) << label;
            EXPECT_EQ(ui_.Messages()[0].text, c.message) << label;
            // The expected caption follows from the message: a text containing "Writer" goes with
            // the ID caption, the other one with the password caption.
            EXPECT_EQ(ui_.Messages()[0].caption,
                      std::string(c.message).find("Writer") != std::string::npos ? "Writer ID Fail" : "Password fail");
            EXPECT_EQ(ui_.Messages()[0].flags, platform::MB_ICONEXCLAMATION);
            EXPECT_TRUE(dlg.isVisible()) << label;
            EXPECT_EQ(agent_.GetOldWriterID(), "before-old") << label;
            EXPECT_EQ(agent_.GetNewWriterID(), "before-new") << label;
            EXPECT_EQ(agent_.GetPasswordForMassProduction(), "before-pass") << label;
        } else {
            EXPECT_TRUE(ui_.Messages().empty()) << label;
            // A dialog that was never accepted reports Rejected, so this shows that the click
            // closed it through the accepting path.
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << label;
            EXPECT_EQ(agent_.GetOldWriterID(), c.oldId);
            EXPECT_EQ(agent_.GetNewWriterID(), c.newId);
            EXPECT_EQ(agent_.GetPasswordForMassProduction(), c.password);
        }
    }
}

TEST_F(AdvanceDlgTest, PasswordFieldsStartEmptyAndThePasswordStaysOutOfTheLog) {
    // A distinctive text, so that the search of the log at the end cannot match something
    // unrelated.
    const std::string password = "Adv-Unlogged-7731";
    {
        CFusewrightExportAdvanceDlg dlg(&agent_);
        dlg.show();
        SetText(&dlg, "id1044", "OLD-1");
        SetText(&dlg, "id1046", "NEW-1");
        SetText(&dlg, "id1045", password);
        SetText(&dlg, "id1048", password);
        for (const char* id : {"id1045", "id1048"}) {
            EXPECT_EQ(dlg.findChild<QLineEdit*>(id)->echoMode(), QLineEdit::Password) << id;
            // displayText gives what is drawn, not what is stored. The password is plain ASCII, so
            // its 17 bytes are 17 characters and 17 stars.
            EXPECT_EQ(dlg.findChild<QLineEdit*>(id)->displayText(),
                      QString(static_cast<int>(password.size()), '*'))
                << id;
        }
        Click(&dlg, "id1");
    }
    // Checked with ASSERT because the rest of the test relies on a stored password: without one,
    // empty fields in the second dialog would prove nothing.
    ASSERT_EQ(agent_.GetPasswordForMassProduction(), password);

    CFusewrightExportAdvanceDlg again(&agent_);
    again.show();
    EXPECT_EQ(Text(&again, "id1044"), "OLD-1");
    EXPECT_EQ(Text(&again, "id1046"), "NEW-1");
    EXPECT_EQ(Text(&again, "id1045"), "");
    EXPECT_EQ(Text(&again, "id1048"), "");
    // Cancel keeps everything; Set with empty fields clears the password.
    Click(&again, "id2");
    EXPECT_EQ(agent_.GetPasswordForMassProduction(), password);
    // The IDs come back filled in and still differ, so the ID rule passes, and the two empty
    // passwords match. Set therefore succeeds and stores the empty password without changing the
    // IDs.
    CFusewrightExportAdvanceDlg third(&agent_);
    third.show();
    Click(&third, "id1");
    EXPECT_EQ(agent_.GetPasswordForMassProduction(), "");
    EXPECT_EQ(agent_.GetOldWriterID(), "OLD-1");
    // Comes last so that the log covers all three dialogs, including the one that cleared the
    // password.
    EXPECT_EQ(fwtests::LogText().find(password), std::string::npos);
}

// Uses insert instead of the SetText helper because insert validates the result as typing does.
// The limit is 32 bytes of UTF-8; a limit of 32 characters would have let all fifteen characters
// in.
TEST_F(AdvanceDlgTest, LimitsCountBytes) {
    CFusewrightExportAdvanceDlg dlg(&agent_);
    dlg.show();
    auto* edit = dlg.findChild<QLineEdit*>("id1045");
    ASSERT_NE(edit, nullptr);
    // Typed one character at a time: eleven three-byte characters are 33 bytes, so the eleventh is
    // refused, and of four more ASCII letters two fit.
    for (int i = 0; i < 11; ++i)
        edit->insert(QString(QChar(0x5BC6)));
    // Ten characters of three bytes make 30; the eleventh would make 33 and is dropped whole, not
    // cut in the middle.
    EXPECT_EQ(edit->text().toUtf8().size(), 30);
    for (const char* letter : {"a", "b", "c", "d"})
        edit->insert(QString::fromLatin1(letter));
    // "a" and "b" fill bytes 31 and 32, so "c" and "d" are refused.
    EXPECT_EQ(edit->text().toUtf8().size(), 32);
}

// ---- The export dialog's checks before anything is built ----

class ExportChecksTest : public testing::Test {
protected:
    ExportChecksTest() : useUi_(ui_) {}

    // A body whose only value of interest is the verify mode.
    void LoadBody(int verifyMode) {
        // Each call rewrites the same file and replaces the object in body_. The agent is handed a
        // raw pointer, so it has to be given the new body straight after the old one is freed.
        const std::string path = folder_ / "Body.dev";
        // The mode is written in decimal: a case given as 0x13 appears in the file as 19.
        fwtest::WriteFile(path, "[FusewrightInfo]\nScribe2VerifyMode=" + std::to_string(verifyMode) + "\n");
        body_ = std::make_unique<C_WriterDaughterBoardInfo>();
        body_->Load(path.c_str());
        agent_.SetBodyInfo(body_.get(), 1, 1);
        agent_.SetBodyName("ZT100A");
    }
    // Runs the export button in a fresh dialog and gives the messages.
    std::vector<platform::RecordingUi::Message> Export(const std::string& mark) {
        // The returned list holds everything recorded since the last Clear, so a test that exports
        // repeatedly clears the recorder first. No writer process is passed, because these tests
        // end at a message or at the file-save dialog, before a package is built.
        CFusewrightExportDlg dlg(&agent_, &common_, nullptr);
        dlg.show();
        SetText(&dlg, "id1044", mark);
        Click(&dlg, "id1");
        // Has to be read here, as the dialog is destroyed when this function returns.
        visibleAfter_ = dlg.isVisible();
        return ui_.Messages();
    }

    fwtest::TestFolder folder_;
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_;
    CFusewrightCommon common_;
    C_FusewrightAgent agent_;
    std::unique_ptr<C_WriterDaughterBoardInfo> body_;
    bool visibleAfter_ = false;
};

// Each refusal has to appear alone and before the file-save dialog, which shows that the first
// failing check ends the export.
TEST_F(ExportChecksTest, RefusalsComeInTheirOrderAndKeepTheDialogOpen) {
    const std::string secure = "Please select the download file or disable the Secure action.";
    const std::string program = "Please select the download file or disable the actions of Program and Verify.";
    const std::string mark = "Please input the Top Side Marker name.";
    struct Case {
        int verifyMode;
        int secureAction, programAction, verifyAction;
        bool programFile;
        const char* mark;
        const std::string* refusal;  // nullptr: goes on to the file-save dialog
    };
    // The first row breaks both file rules, and the Secure message wins. Secure without a file is
    // refused for modes 4 and 0x13 but not for 2, where adding Program brings up the second
    // message. Verify alone is enough for that message too, as the mode 7 row shows. The row with
    // a file passes both file rules and so reaches the check for the empty marker name.
    const Case cases[] = {
        {4, 1, 1, 0, false, "M", &secure},   {0x13, 1, 0, 0, false, "M", &secure},
        {2, 1, 0, 0, false, "M", nullptr},   {2, 1, 1, 0, false, "M", &program},
        {7, 0, 0, 1, false, "M", &program},  {4, 1, 1, 1, true, "", &mark},
        {2, 0, 0, 0, false, "M", nullptr},
    };
    const std::string programFile = folder_ / "image.bin";
    fwtest::WriteFile(programFile, "image");
    for (const Case& c : cases) {
        LoadBody(c.verifyMode);
        agent_.SetSecureAction(c.secureAction);
        agent_.SetProgramAction(c.programAction);
        agent_.SetVerifyAction(c.verifyAction);
        // An empty path is how a case says that no download file was selected.
        agent_.SetFilePath(C_CLString(c.programFile ? programFile : std::string()));
        ui_.Clear();
        const auto messages = Export(c.mark);
        const std::string label = std::to_string(c.verifyMode) + "/" + std::to_string(c.programAction);
        // Holds for both outcomes: a refusal keeps the dialog open, and so does a save dialog for
        // which no file name was queued.
        EXPECT_TRUE(visibleAfter_) << label;
        if (c.refusal != nullptr) {
            ASSERT_EQ(messages.size(), 1u) << label;
            EXPECT_EQ(messages[0].text, *c.refusal) << label;
            EXPECT_EQ(messages[0].caption, "Error");
            EXPECT_EQ(messages[0].flags, platform::MB_ICONEXCLAMATION);
            EXPECT_TRUE(ui_.Dialogs().empty()) << label;
        } else {
            EXPECT_TRUE(messages.empty()) << label;
            EXPECT_EQ(ui_.Dialogs().size(), 1u) << label;
        }
    }
}

TEST_F(ExportChecksTest, LanguageWarningFollowsTheSystemLanguage) {
    const std::string toSimplified =
        "The output executable file could be shown garbled texts if it runs in the operation system of "
        "Simplified Chinese language.\n Do you want to continue?";
    const std::string toTraditional =
        "The output executable file could be shown garbled texts if it runs in the operation system of "
        "Traditional Chinese language.\n Do you want to continue?";
    struct Case {
        const char* locale;
        uint32_t language;
        const std::string* warning;
    };
    // A warning is expected only for zh_CN with 1028 and for zh_TW with 2052. zh_HK with 1028
    // passes like a matching pair, 1033 passes under zh_CN, and the en_US and C locales do not
    // warn for either Chinese setting.
    const Case cases[] = {
        {"zh_CN.UTF-8", 1028, &toSimplified}, {"zh_CN.UTF-8", 1033, nullptr}, {"zh_CN.UTF-8", 2052, nullptr},
        {"zh_TW.UTF-8", 2052, &toTraditional}, {"zh_HK", 1028, nullptr},      {"en_US.UTF-8", 1028, nullptr},
        {"C", 2052, nullptr},
    };
    // No action is switched on, so the file checks have nothing to refuse and the language
    // question is the only message that can come up.
    LoadBody(2);
    for (const Case& c : cases) {
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the outcome does not
        // depend on the locale of the machine running the test. The override lasts for one pass of
        // the loop.
        fwtest::ScopedEnv locale("LC_ALL", c.locale);
        agent_.SetLanguageID(c.language);
        ui_.Clear();
        // Queued for every case, although only the two warning cases ask a question that uses it.
        ui_.Answer(platform::IDNO);
        const auto messages = Export("M");
        const std::string label = std::string(c.locale) + "/" + std::to_string(c.language);
        if (c.warning != nullptr) {
            ASSERT_EQ(messages.size(), 1u) << label;
            EXPECT_EQ(messages[0].text, *c.warning) << label;
            EXPECT_EQ(messages[0].caption, "Fusewright");
            EXPECT_EQ(messages[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
            EXPECT_TRUE(ui_.Dialogs().empty()) << label;  // No stops the export
        } else {
            EXPECT_TRUE(messages.empty()) << label;
            EXPECT_EQ(ui_.Dialogs().size(), 1u) << label;
        }
    }
}

// Saying yes to the unique ID question must not last when the save that follows is cancelled:
// neither the agent nor the disk may show a change.
TEST_F(ExportChecksTest, ProposedNameAndACancelledSaveThatLeavesNoTrace) {
    LoadBody(2);
    // Appears in the proposed file name as eight upper-case hex digits padded with zeros, after
    // the marker name: ABC_00001A2B.
    agent_.SetBinFileCheckSum(0x1A2B);
    // The program file carries a unique ID of three bytes; the user enables it, then cancels.
    agent_.SetUniqueIDData(1, 0x3FF8, 0x12000000, 0x56340000, 3);
    ui_.Answer(platform::IDYES);
    const auto messages = Export("ABC");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "The binary file supports the Unique ID feature. Do you want to enable it?\n(If enable it, the "
              "Fusewright only programs once.)");
    const auto dialogs = ui_.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(dialogs[0].fileName, "QVWriterPackFile(ABC_00001A2B).exe");
    EXPECT_EQ(dialogs[0].filter, "FusewrightMP Export Files (*.exe)|*.exe||");
    EXPECT_EQ(dialogs[0].defaultExtension, "exe");
    // The user agreed to the unique ID, yet the serial number action is still off after the
    // cancel.
    EXPECT_EQ(agent_.GetSerialNumberAction(), 0);
    // The package folder must not appear before a file name has been chosen.
    EXPECT_FALSE(fs::exists(common_.GetTemplatePath() + "QVWriterPackFile"));
    EXPECT_TRUE(visibleAfter_);
}

TEST(UniqueIDSerialTest, MissingBytesAreFF) {
    struct Case {
        uint32_t id0, id1, count;
        const char* text;
    };
    // The text lists eight bytes, the four of id0 and then the four of id1, each lowest byte
    // first: 0xAABBCCDD gives DDCCBBAA and 0x563412EE gives EE123456. The count keeps that many
    // bytes at the end and turns those before them into FF, so 3 leaves 123456 after five FF, and
    // 0 leaves nothing but FF.
    const Case cases[] = {
        {0xAABBCCDD, 0x563412EE, 3, "FFFFFFFFFF123456"},
        {0xAABBCCDD, 0x563412EE, 8, "DDCCBBAAEE123456"},
        {0xAABBCCDD, 0x563412EE, 0, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fusewright::UniqueIDSerialText({1, 0x3FF8, c.id0, c.id1, c.count}), c.text) << c.count;
    }
}

TEST_F(ExportChecksTest, AdvanceOpensTheAdvanceSettingsAndRadioButtonsSetTheLanguageAtOnce) {
    agent_.SetLanguageID(9999);
    CFusewrightExportDlg dlg(&agent_, &common_, nullptr);
    std::vector<std::string> opened;
    // Takes the place of running the sub-dialog modally, which would block the test waiting for a
    // user. It notes the dialog's object name and returns 0, the value of a rejected dialog.
    dlg.SetModalRunner([&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        return 0;
    });
    dlg.show();
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("id1143")->isChecked());  // an unknown language shows English
    // The fallback to English is display only: opening the dialog does not overwrite the unknown
    // value in the agent.
    EXPECT_EQ(agent_.GetLanguageID(), 9999u);
    Click(&dlg, "id1082");
    EXPECT_EQ(opened, std::vector<std::string>{"IDD_161"});
    Click(&dlg, "id1145");
    // Stored by the click itself; the export button has not been pressed.
    EXPECT_EQ(agent_.GetLanguageID(), 2052u);
    Click(&dlg, "id1144");
    EXPECT_EQ(agent_.GetLanguageID(), 1028u);
}

TEST_F(ExportChecksTest, TheToolNameShowsWhole) {
    CFusewrightExportDlg dlg(&agent_, &common_, nullptr);
    dlg.show();
    auto* name = dlg.findChild<QLineEdit*>("id1045");
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Fusewright ZT300A Lot 2291 Line 4 Mass Production Station"));
    // setText leaves the cursor at the end, which scrolls a long text to its tail. Moving it to
    // the start brings the beginning into view before the width is judged.
    name->setCursorPosition(0);
    EXPECT_EQ(fwtest::WholeTextProblem(*name), "");
}

// ---- The logo ----

TEST_F(ExportChecksTest, LogoPicturesByTheirExtension) {
    // The upper-case extension checks that the case of the letters does not matter. The .gif file
    // holds PNG data, giving a picture with an extension that is neither of the other two.
    const std::string png = folder_ / "logo.png";
    const std::string bmp = folder_ / "logo.BMP";
    const std::string other = folder_ / "logo.gif";
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The format is named explicitly, since Qt would otherwise choose it from the file's
    // extension.
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(bmp), "BMP"));
    ASSERT_TRUE(picture.save(QString::fromStdString(other), "PNG"));

    CFusewrightExportDlg dlg(&agent_, &common_, nullptr);
    dlg.show();
    auto* logo = dlg.findChild<QLabel*>("id1148");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->pixmap().size(), QSize(100, 100));  // the program's icon

    // A bitmap is shown at the size passed in, whereas the PNG and the .gif below keep their own
    // 40 by 20 pixels and only the label takes the requested size.
    dlg.SetLogoImage(C_CLString(bmp), 100, 100);
    EXPECT_EQ(logo->pixmap().size(), QSize(100, 100));
    dlg.SetLogoImage(C_CLString(png), 100, 100);
    EXPECT_EQ(logo->pixmap().size(), QSize(40, 20));
    EXPECT_EQ(logo->size(), QSize(100, 100));
    dlg.SetLogoImage(C_CLString(other), 60, 60);
    EXPECT_EQ(logo->pixmap().size(), QSize(40, 20));

    // The answer has to be queued before the click, because the click opens the file dialog and
    // uses it at once.
    ui_.AnswerDialog(png);
    QTest::mouseClick(logo, Qt::LeftButton);
    // Exactly one dialog also shows that the earlier direct calls to SetLogoImage opened none.
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(ui_.Dialogs()[0].kind, platform::FileDialogRequest::Kind::Open);
    EXPECT_EQ(ui_.Dialogs()[0].filter, "BMP Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|ICO Files (*.ico)|*.ico||");
    EXPECT_EQ(agent_.GetFusewrightMPLogoFilePath(), png);
    EXPECT_EQ(agent_.GetFusewrightMPLogoFileName(), "logo.png");
}

// ---- The package folder ----

class PackageFilesTest : public WindowTest {};

// Collects the package three times with the same dialog: with plain configuration files, with a
// block-information file added, and with that file deleted again.
TEST_F(PackageFilesTest, HeaderSlotsHoldTheSumsOfWhatThePackageCarries) {
    CFusewrightDlg window;
    window.show();
    // The body decides which device and firmware files are collected, so it is chosen before
    // anything else is set. The main firmware and the header files are not created here and have
    // to be in the program folder already.
    ASSERT_EQ(window.ChangeBodySetting("ZT100A", 1, 1), 0u);
    C_FusewrightAgent& agent = *window.Agent();
    const std::string program = fwtests::ProgramFolder();
    // Three small bytes whose sum, 6, is easy to recognise in the header slot.
    ScopedProgramFile sub("Firmware/ZT100A_Sub.bin", std::string("\x01\x02\x03", 3));
    ScopedProgramFile config0("Firmware/CFG0.hdb", "config zero");
    ScopedProgramFile config1("Firmware/CFG1.bin", "config one");
    ScopedProgramFile guide("FusewrightMP_User's_Guide.pdf", "guide");
    agent.SetConfigurationData0FilePath(C_CLString(program + "Firmware/CFG0.hdb"));
    agent.SetConfigurationData1FilePath(C_CLString(program + "Firmware/CFG1.bin"));
    // A relative path outside the package's folders is not copied.
    fwtest::TestFolder outside;
    agent.SetBootLoaderFilePath(C_CLString("../" + fs::path(outside.Path()).filename().string() + "/x.bin"));

    CFusewrightExportDlg dlg(&agent, window.Common(), window.WriterProcess());
    dlg.show();
    const std::string package = dlg.PackageFolder();
    // An empty path must stop the test here, because the folder is created, filled and finally
    // deleted through this string.
    ASSERT_FALSE(package.empty());
    fs::create_directories(package);
    // Planted to show that collecting starts by clearing out what an earlier export left behind.
    fwtest::WriteFile(package + "/stale.txt", "from the previous export");

    struct Slot {
        uint32_t offset;
        std::string source, packaged;
    };
    // Compares each slot with the sum of the source file and the packaged copy with the source
    // byte by byte. The separate test against 0 is needed because an empty source would also sum
    // to 0 and match a slot that was never filled.
    const auto check = [&](const std::vector<Slot>& expected) {
        const auto& header = dlg.Header();
        for (const Slot& slot : expected) {
            EXPECT_EQ(header.GetSlot(slot.offset), ByteSum(program + slot.source)) << slot.source;
            EXPECT_NE(header.GetSlot(slot.offset), 0u) << slot.source;
            EXPECT_EQ(fwtest::ReadBytes(package + "/" + slot.packaged), fwtest::ReadBytes(program + slot.source))
                << slot.packaged;
        }
    };
    ASSERT_EQ(dlg.CollectPackageFiles(), 1);
    check({{0x052, "DeviceInfo/ZT100A.dev", "DeviceInfo/ZT100A.dev"},
           {0x005, "DeviceInfo/AppHeader.bin", "DeviceInfo/AppHeader.bin"},
           {0x011, "Firmware/QVFW_DFU.bin", "Firmware/QVFW_DFU.bin"},
           {0x009, "DeviceInfo/BootHeader.bin", "DeviceInfo/BootHeader.bin"},
           {0x015, "Firmware/ZT100A_Main.bin", "Firmware/ZT100A_Main.bin"},
           {0x019, "Firmware/ZT100A_Sub.bin", "Firmware/ZT100A_Sub.bin"},
           {0x03D, "Firmware/CFG0.hdb", "Firmware/CFG0.hdb"},
           {0x041, "Firmware/CFG1.bin", "Firmware/CFG1.bin"}});
    EXPECT_FALSE(dlg.Header().HasInformationBlock());
    EXPECT_EQ(dlg.Header().GetSlot(0x00D), 0u);  // the boot loader outside: no file, no sum
    EXPECT_FALSE(fs::exists(package + "/stale.txt"));
    EXPECT_TRUE(fs::exists(package + "/FusewrightMP_User's_Guide.pdf"));
    EXPECT_TRUE(fs::exists(package + "/DeviceInfo/Fusewright.ini"));
    // The eight slots between the sub firmware at 0x019 and the first configuration file at 0x03D
    // stay 0, as this setup supplies nothing for them.
    for (uint32_t slot = 0x01D; slot <= 0x039; slot += 4)
        EXPECT_EQ(dlg.Header().GetSlot(slot), 0u) << slot;

    // A block-information file takes the CONFIG_DATA1 slot; once it is gone, CONFIG_DATA1 is back.
    const std::string blockInfo = outside / "blocks.dat";
    fwtest::WriteFile(blockInfo, "block information");
    agent.SetBlockInformationFilePath(C_CLString(blockInfo));
    ASSERT_EQ(dlg.CollectPackageFiles(), 1);
    EXPECT_TRUE(dlg.Header().HasInformationBlock());
    // The slot now holds the sum of the block-information file alone; the sum of CFG1.bin from the
    // first run is replaced, not added to.
    EXPECT_EQ(dlg.Header().GetSlot(0x041), ByteSum(blockInfo));
    EXPECT_EQ(fwtest::ReadFile(package + "/Firmware/IF_FILE_FOR_MP.bin"), "block information");
    // The agent still has the path of CFG1.bin, so its absence shows that the block-information
    // file displaces it and that the copy from the first run was cleared.
    EXPECT_FALSE(fs::exists(package + "/Firmware/CFG1.bin"));
    // Only the file goes; its path stays set in the agent. The next run therefore checks that a
    // missing file, not just an empty path, brings CFG1.bin back.
    fs::remove(blockInfo);
    // CollectPackageFiles adds to the header it is given; an export starts each run with a fresh one.
    EXPECT_EQ(dlg.CollectPackageFiles(), 1);
    EXPECT_TRUE(fs::exists(package + "/Firmware/CFG1.bin"));
    EXPECT_FALSE(fs::exists(package + "/Firmware/IF_FILE_FOR_MP.bin"));
    // The package folder is not covered by the scoped files or the test folder, so it is deleted
    // explicitly once the last check on it is done.
    window.Common()->DeleteFolder(C_CLString(package));
}

}  // namespace
