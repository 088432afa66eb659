/*
 * Checks the program's texts, its elevation step and its main window. The elevation tests put fake
 * functions in place of the library and look at what they were called with. The window tests drive
 * a real CFusewrightDlg through its actions, keys and mouse clicks, and read the results from the
 * agent, the action states and the recorded message boxes. Where a command would open a modal
 * dialog, a runner set by the test answers it, so that no test waits for a user.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "fusewright/app/Elevrun.h"
#include "fusewright/dialogs/FusewrightConfirmDlg.h"
#include "fusewright/dialogs/FusewrightTimeLimitDlg.h"
#include "fusewright/dialogs/SelectBodyDlgNew.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/TempDir.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace fusewright;

TEST(FusewrightAppTest, VersionText) {
    struct Case {
        platform::VersionRecord record;
        const char* text;
    };
    // The last record carries full numbers but is marked as not present, so it must give an empty
    // text and not "V1.0.43".
    const Case cases[] = {
        {{true, 1, 0, 43, 0, ""}, "V1.0.43"},
        {{true, 1, 0, 43, 7, ""}, "V1.0.43.7"},
        {{false, 1, 0, 43, 0, ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileVersion(c.record), c.text);
    }
}

TEST(FusewrightAppTest, TitlesAreExact) {
    EXPECT_EQ(WindowTitle("Fusewright", "", "V1.0.43"), "Fusewright - V1.0.43");
    EXPECT_EQ(WindowTitle("Fusewright", "Beta 2", "V1.0.43"), "Fusewright Beta 2 - V1.0.43");
    struct Case {
        int state;
        int count;
        const char* suffix;
        const char* title;
    };
    // The blanks are part of the expectation. In state 1 the suffix brings its own blank after " -
    // ", which makes two; state 4 ends in a blank and drops both the count and the suffix, even
    // with 2 writers; state 0 is unknown and gives nothing.
    const Case cases[] = {
        {1, 1, "", "Fusewright - V1.0.43 (Connected: 1)"},
        {5, 1, "", "Fusewright - V1.0.43 (Connected: 1)"},
        {1, 1, " (Unauthorized)", "Fusewright - V1.0.43 (Connected: 1) -  (Unauthorized)"},
        {2, 1, "", "Fusewright - V1.0.43 (Connected: 1) - ISP Mode"},
        {3, 1, " (Unauthorized)", "Fusewright - V1.0.43 (Connected: 1) - (PowerKey) (Unauthorized)"},
        {4, 2, "", "Fusewright - V1.0.43 (Disconnect) "},
        {4, 0, " (Unauthorized)", "Fusewright - V1.0.43 (Disconnect) "},
        {0, 1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriterTitle(c.state, "Fusewright - V1.0.43", c.count, c.suffix), c.title) << c.state;
    }
}

TEST(FusewrightAppTest, CommandLineQuotesWhatTheSplitWouldBreak) {
    EXPECT_EQ(QuoteCommandLine({"/opt/fw/Fusewright"}), "/opt/fw/Fusewright");
    // Covers each reason to quote next to one that is none: a blank, an empty argument and an
    // inner quotation mark are quoted, while a trailing backslash alone is not.
    EXPECT_EQ(QuoteCommandLine({"/opt/my fw/Fusewright", "", "a\"b", "tail\\"}),
              "\"/opt/my fw/Fusewright\" \"\" \"a\\\"b\" tail\\");
    // Here the blank forces the quotation marks, so the trailing backslash has to be doubled or it
    // would escape the closing one.
    EXPECT_EQ(QuoteCommandLine({"x y\\"}), "\"x y\\\\\"");
}

// What the fake elevation library was asked.
struct RunasCall {
    std::string path, commandLine;
    int admin = 0, remember = 0, force = 0;
    bool userNull = false, passwordNull = false;
};
// The exports are plain function pointers and cannot carry state, so the fakes record their calls
// and take their answers through these globals.
std::vector<RunasCall> g_runasCalls;
// Nonzero means that the relaunch was started; 0 makes ElevateIfNeeded report a failure.
int g_runasAnswer = 1;
int g_admin = 0;

int FakeRunas(const char* user, const char* password, const char* path, const char* line, int admin,
              int remember, int force) {
    // Path and command line are copied because the pointers belong to locals of ElevateIfNeeded.
    // Of the user and the password only whether they were null is kept.
    g_runasCalls.push_back({path, line, admin, remember, force, user == nullptr, password == nullptr});
    return g_runasAnswer;
}
int FakeAdmin() {
    return g_admin;
}

// Gives each elevation test its own runtime folder, recorded message boxes and fakes in their
// starting state: an unprivileged user and a relaunch that works.
class ElevrunTest : public testing::Test {
protected:
    ElevrunTest() : runtime_(), env_("XDG_RUNTIME_DIR", runtime_.Path().c_str()), useUi_(ui_) {
        g_runasCalls.clear();
        g_runasAnswer = 1;
        g_admin = 0;
    }
    // The order of the members matters: env_ takes the path of runtime_, and useUi_ installs ui_,
    // so each must be built after the one it uses and destroyed before it.
    fwtest::TestFolder runtime_;
    fwtest::ScopedEnv env_;
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_;
};

// A privileged user must get an empty optional, which is different from exit code 0: the latter
// would end the program.
TEST_F(ElevrunTest, PrivilegedStartGoesOnWithoutRelaunch) {
    g_admin = 1;
    CElevrun elevrun(ElevrunExports{&FakeRunas, &FakeAdmin, nullptr});
    EXPECT_FALSE(elevrun.ElevateIfNeeded(0, {"Fusewright"}).has_value());
    EXPECT_TRUE(g_runasCalls.empty());
    EXPECT_FALSE(elevrun.RelaunchMutexHeld());
}

TEST_F(ElevrunTest, UnprivilegedStartRelaunchesWithItsCommandLine) {
    CElevrun elevrun(ElevrunExports{&FakeRunas, &FakeAdmin, nullptr});
    // The value 0 is the exit code passed in, returned because the relaunch worked.
    EXPECT_EQ(elevrun.ElevateIfNeeded(0, {platform::ProgramPath(), "--x", "a b"}), 0);
    ASSERT_EQ(g_runasCalls.size(), 1u);
    EXPECT_EQ(g_runasCalls[0].path, platform::ProgramPath());
    // The command line holds the whole argument vector, the program name included, with "a b"
    // quoted.
    EXPECT_EQ(g_runasCalls[0].commandLine, QuoteCommandLine({platform::ProgramPath(), "--x", "a b"}));
    EXPECT_TRUE(g_runasCalls[0].userNull && g_runasCalls[0].passwordNull);
    EXPECT_EQ(g_runasCalls[0].admin, 1);
    EXPECT_EQ(g_runasCalls[0].remember, 1);
    EXPECT_EQ(g_runasCalls[0].force, 0);
    EXPECT_TRUE(ui_.Messages().empty());
    // The lock must be free as soon as the call returns, not only once the object is destroyed.
    EXPECT_FALSE(elevrun.RelaunchMutexHeld());
}

TEST_F(ElevrunTest, FailuresEndWithAMessageAndANonZeroCode) {
    // A failed relaunch, a missing library, and the lock of a relaunch already under way.
    g_runasAnswer = 0;
    EXPECT_EQ(CElevrun(ElevrunExports{&FakeRunas, &FakeAdmin, nullptr}).ElevateIfNeeded(0, {"Fusewright"}),
              CElevrun::kElevationFailedExitCode);
    // With no exports at all the privilege check is missing too, which counts as unprivileged; the
    // missing relaunch function then gives the message that names the library.
    EXPECT_EQ(CElevrun(ElevrunExports{}).ElevateIfNeeded(0, {"Fusewright"}),
              CElevrun::kElevationFailedExitCode);
    platform::NamedMutex relaunching;
    ASSERT_TRUE(relaunching.Acquire(CElevrun::kRelaunchMutexName));
    // The fake would answer with success again, so the third failure can come only from the lock
    // held above.
    g_runasAnswer = 1;
    EXPECT_EQ(CElevrun(ElevrunExports{&FakeRunas, &FakeAdmin, nullptr}).ElevateIfNeeded(0, {"Fusewright"}),
              CElevrun::kElevationFailedExitCode);
    EXPECT_EQ(g_runasCalls.size(), 1u);  // only the first
    const auto messages = ui_.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, "Elevate privileges as administrator failed, can not execute the programme!");
    EXPECT_EQ(messages[2].caption, "Elevate privileges failed...");
    // The second message is the one for the missing library; the other two share one text.
    EXPECT_NE(messages[1].text.find("libElevrun.so"), std::string::npos);
}

using fwtests::WindowTest;

// The window starts with no writer and no body, so only the commands that need neither are
// expected to be enabled.
TEST_F(WindowTest, StartsWithTheVersionInTheTitleAndTheFirstCommandStates) {
    CFusewrightDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Fusewright - V1.0.43 (Disconnect) ");
    EXPECT_EQ(dlg.TitleBase(), "Fusewright - V1.0.43");
    // The text after << is evaluated only when the check fails, so the first message is read only
    // if there is one.
    EXPECT_TRUE(ui_.Messages().empty()) << ui_.Messages()[0].text;
    for (int id : {ID_SELECT_BODY, ID_LOAD_CONFIGURATION, ID_EXIT, ID_ABOUT, ID_CHECK_FOR_UPDATE}) {
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    }
    for (int id : {ID_LOAD_FILE, ID_STANDALONE_SETTING, ID_EXPORT, ID_UPLOAD, ID_DEBUG_MODE, ID_AD_TRIM,
                   ID_ISP_MODE, ID_USER_GUIDE_EN, ID_WRITER_CHECK_LIST, ID_ZT100_OTP}) {
        EXPECT_FALSE(Enabled(dlg, id)) << id;
    }
    EXPECT_TRUE(Checked(dlg, ID_OFF_LINE));
    EXPECT_FALSE(dlg.Action(ID_DEBUG_MODE)->isVisible());
    EXPECT_EQ(dlg.Action(ID_STANDALONE_SETTING)->objectName(), "ID_32798");
}

// Each case spoils one key of the ini file, then expects the last message to name the problem and
// the window to close by itself.
TEST_F(WindowTest, StartUpFailuresShowTheirTextAndClose) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"OPTION", "TOOL_NAME", "FUSEWRIGHT", "Fail to load ini file.\nError code: 0xA0000003"},
        {"FILE", "VERSION_LIST", "DeviceInfo\\Missing.ini", "Fail to load ini file.\nError code: 0xA0000003"},
        {"FILE", "BOOL_LOADER_PATH", "DeviceInfo\\NoLoader",
         "The boot loader file doesn't exist, please check."},
        {"FILE", "BOOT_HEADER_PATH", "DeviceInfo\\NoHeader",
         "The boot header file doesn't exist, please check."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the value spoiled by the case before does not cause
        // this one's failure.
        fs::copy_file(std::string(FW_BIN_DIR) + "/DeviceInfo/Fusewright.ini", ini_,
                      fs::copy_options::overwrite_existing);
        platform::WritePrivateProfileString(c.section, c.key, c.value, ini_.c_str());
        ui_.Clear();
        CFusewrightDlg dlg;
        dlg.show();
        // Has to stop the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(ui_.Messages().empty()) << c.key;
        EXPECT_EQ(ui_.Messages().back().text, c.text);
        QApplication::processEvents();  // the queued close
        EXPECT_FALSE(dlg.isVisible()) << c.key;
    }
}

TEST_F(WindowTest, EnterAndEscapeKeepTheWindowAndTenRightClicksShowDebugMode) {
    CFusewrightDlg dlg;
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    QWidget* frame = dlg.findChild<QWidget*>("id1095");
    ASSERT_NE(frame, nullptr);
    // Odd clicks land on the frame and even ones on the window itself; both must feed the same
    // count. The action appears with click 10, and click 11 shows that it stays visible.
    for (int i = 1; i <= 11; ++i) {
        QTest::mouseClick(i % 2 ? frame : static_cast<QWidget*>(&dlg), Qt::RightButton);
        EXPECT_EQ(dlg.DebugModeClickCount(), i);
        EXPECT_EQ(dlg.Action(ID_DEBUG_MODE)->isVisible(), i >= 10) << i;
    }
    EXPECT_EQ(dlg.Agent()->GetDebugModeEnable(), 1);
    // The counterpart to the keys above: the Exit command does close the window.
    dlg.Action(ID_EXIT)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.isVisible());
}

// The summary and status texts would open their context menus on the press, which then takes the
// release: the window keeps both, so right clicks there count as anywhere else.
TEST_F(WindowTest, RightClicksOnTheSummaryAndStatusTextsCount) {
    CFusewrightDlg dlg;
    dlg.show();
    // The clicks below go to the native window, so it must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* summary = dlg.findChild<QPlainTextEdit*>("id1101");
    auto* status = dlg.findChild<QPlainTextEdit*>("id1044");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(status, nullptr);
    // The status text has to be visible, or a click at its place would reach another widget.
    status->show();
    // A menu that opens anyway is closed again, so that a failure does not hang the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(20);
    for (int i = 1; i <= 10; ++i) {
        // In a text field the viewport is the child that receives the mouse, so the position is
        // taken from its centre.
        QWidget* viewport = (i % 2 ? summary : status)->viewport();
        ASSERT_TRUE(viewport->isVisible()) << i;
        const QPoint at = viewport->mapTo(&dlg, viewport->rect().center());
        // Sent to the window and not to the widget, so that Qt finds the receiver and opens
        // context menus as it would for a real mouse.
        QTest::mouseClick(dlg.windowHandle(), Qt::RightButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << i;
        EXPECT_EQ(dlg.DebugModeClickCount(), i);
    }
    EXPECT_EQ(dlg.Agent()->GetDebugModeEnable(), 1);
}

// Goes from no body, through a name that is refused, to a loaded body, and then checks the mode
// presets and the hot key on it.
TEST_F(WindowTest, BodySelectionSetsCommandsAndPresets) {
    CFusewrightDlg dlg;
    dlg.show();
    // Without a body the presets and the hot keys do nothing.
    dlg.Action(ID_MODE_A)->trigger();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Must be selected body !!");
    dlg.OnHotKey('3');
    EXPECT_EQ(dlg.Agent()->GetProgramAction(), 0);

    ui_.Clear();
    EXPECT_EQ(dlg.ChangeBodySetting("nosuchbody", 1, 1), 0xA0000001u);
    // The lower-case name must find the body, whose own name starts with "ZT100A".
    EXPECT_EQ(dlg.ChangeBodySetting("zt100a", 1, 1), 0u);
    ASSERT_NE(dlg.SelectedBody(), nullptr);
    EXPECT_EQ(std::string(dlg.Agent()->GetBodyName()).substr(0, 6), "ZT100A");
    for (int id : {ID_SELECT_BODY, ID_LOAD_FILE, ID_SAVE_CONFIGURATION, ID_OFF_LINE}) {
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    }
    // ZT100A erases nothing and has no secure step.
    for (int id : {ID_MODE_C, ID_MODE_D, ID_MODE_E, ID_MODE_G, ID_MODE_H, ID_MODE_I}) {
        EXPECT_FALSE(Enabled(dlg, id)) << id;
    }

    struct Case {
        int id;
        int erase, blank, program, verify;
    };
    // Each row gives the expected erase, blank check, program and verify actions. Mode D is in the
    // table although its command is disabled for this body, because the handler is called
    // directly.
    const Case cases[] = {
        {ID_MODE_A, 0, 0, 1, 1},
        {ID_MODE_B, 0, 1, 1, 1},
        {ID_MODE_D, 1, 1, 1, 1},
        {ID_MODE_J, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        dlg.OnMenuBtnOperationMode(c.id);
        C_FusewrightAgent& agent = *dlg.Agent();
        EXPECT_EQ(agent.GetEraseAction(), c.erase) << c.id;
        EXPECT_EQ(agent.GetBlankCheckAction(), c.blank) << c.id;
        EXPECT_EQ(agent.GetProgramAction(), c.program) << c.id;
        EXPECT_EQ(agent.GetVerifyAction(), c.verify) << c.id;
        EXPECT_EQ(agent.GetUploadAction(), 0);
        // The modes exclude each other: exactly the chosen one may carry the mark.
        for (int mode : kOperationModeIds) {
            EXPECT_EQ(Checked(dlg, mode), mode == c.id) << c.id;
        }
    }
    // Ctrl+3 toggles the program action when the body allows it.
    dlg.OnMenuBtnOperationMode(ID_MODE_A);
    // The expected value depends on whether the body allows programming; if it does not, the key
    // must leave the action as it was.
    const int before = dlg.Agent()->GetProgramAction();
    dlg.OnHotKey('3');
    EXPECT_EQ(dlg.Agent()->GetProgramAction(), dlg.Agent()->GetProgramEnable() ? !before : before);
    // A locked configuration locks the keys.
    dlg.Agent()->SetDisableAllControlsStatus(1);
    // A key that still worked would toggle a second time and bring back the value from before the
    // first press, so comparing with the toggled value proves the lock.
    dlg.OnHotKey('3');
    EXPECT_EQ(dlg.Agent()->GetProgramAction(), dlg.Agent()->GetProgramEnable() ? !before : before);
}

// A modal runner that picks the body in the Select Body dialog and accepts every other dialog.
CFusewrightDlg::ModalRunner PickingBody(const char* name) {
    // The lambda keeps the pointer and not a copy, so the name must outlive the runner; the
    // callers pass string literals.
    return [name](QDialog& dialog) {
        if (auto* pick = dynamic_cast<CSelectBodyDlgNew*>(&dialog)) {
            // Setting the text runs the search, which makes the first match current. Without that,
            // OnOK would find no selected row and return without storing a name.
            pick->findChild<QLineEdit*>("id1153")->setText(name);
            pick->OnOK();
        }
        return static_cast<int>(platform::IDOK);
    };
}

// A body whose code size no writer holds is a failed load: it is not selected (the earlier body
// goes with the reload), nothing calls it unverified, and its action section that claims
// 0xFFFFFFFF lines is one error, not one box per line it lacks.
TEST_F(WindowTest, ABodyWhoseCodeSizeIsRefusedIsAFailedLoadAndNotSelected) {
    const fwtests::SandboxBody body("ZT9HUGE", "ZT100A");
    body.Set("CodeInfo", "CodeSize", "0xFFFFFFFF");
    // The section claims 4294967295 lines but gets a single one, Action00.
    body.Set("OTPErase", "ActionCount", "0xFFFFFFFF");
    body.Set("OTPErase", "Action00", "DB,1,0");
    const std::string countError = "\n[OTPErase] ActionCount = 0xFFFFFFFF";
    // Only the end of the text is compared, as the part before it is not fixed here.
    const auto isCountError = [&](const platform::RecordingUi::Message& message) {
        return message.caption == "Config Error" && message.text.ends_with(countError);
    };

    CFusewrightDlg dlg;
    dlg.show();
    // A good body is selected first, so that the checks below can show that the failed load drops
    // it.
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    ui_.Clear();
    const auto select = [&] {
        return dlg.ChangeBodySetting("zt9huge", 1, 1) == engine::kProcessBodyFileLoadFailed &&
               ui_.Messages().size() == 1 && isCountError(ui_.Messages()[0]);
    };
    // The death test runs the selection in a child process under a memory bound, so a load that
    // tried to make room for the claimed size would not exit with 0.
    EXPECT_EXIT(fwtest::ExitWithinMemory(select, 64), ::testing::ExitedWithCode(0), "");

    // What the child did has no effect on this process, so the selection is made again here to
    // check the window's own state.
    EXPECT_EQ(dlg.ChangeBodySetting("zt9huge", 1, 1), engine::kProcessBodyFileLoadFailed);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_TRUE(isCountError(ui_.Messages()[0])) << ui_.Messages()[0].text;
    EXPECT_EQ(dlg.SelectedBody(), nullptr);
    EXPECT_EQ(dlg.Agent()->GetBodyInfo(), nullptr);
    for (int id : {ID_LOAD_FILE, ID_STANDALONE_SETTING, ID_EXPORT}) {
        EXPECT_FALSE(Enabled(dlg, id)) << id;
    }

    // Chosen with Select Body, the failure reaches the user with the load failure's text.
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    ui_.Clear();
    // Now the choice goes through the dialog, where the user also has to see the text of the load
    // failure.
    dlg.SetModalRunner(PickingBody("ZT9HUGE"));
    dlg.OnBtnSelectBody();
    // Before it, only the count errors of the reads of the file (the dialog reads it for its picture).
    const auto messages = ui_.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Fail to load body configuration file.");
    // Stops one short of the end, since the last message is the load failure checked above.
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_TRUE(isCountError(messages[i])) << messages[i].text;
    }
    EXPECT_EQ(dlg.SelectedBody(), nullptr);
}

// A selection whose body description cannot be deciphered (here its plain copy does not fit the
// temporary folder) gives a body of defaults, unverified with Export off, and says why; the next
// selection that deciphers it is the verified body again.
TEST_F(WindowTest, ABodyNotDecipheredOnceIsVerifiedWhenTheNextSelectionReadsIt) {
    CFusewrightDlg dlg;
    dlg.show();
    dlg.SetModalRunner(PickingBody("ZT400A"));
    // What one selection leaves behind, taken as a snapshot so that three selections of the same
    // body can be compared.
    struct Seen {
        std::string name;
        int unauthorized;
        bool exportEnabled;
        std::vector<std::string> messages;
    };
    const auto select = [&] {
        // Messages are cleared first, so each snapshot holds only those of its own selection.
        ui_.Clear();
        dlg.OnBtnSelectBody();
        std::vector<std::string> messages;
        for (const auto& message : ui_.Messages()) {
            messages.push_back(message.text);
        }
        const C_WriterDaughterBoardInfo* body = dlg.Agent()->GetBodyInfo();
        // "(none)" keeps a missing body apart from a body of defaults, whose name is empty.
        return Seen{body != nullptr ? body->GetDeviceNameText() : "(none)",
                    dlg.Agent()->GetBodyUnauthorizedStatus(), Enabled(dlg, ID_EXPORT), messages};
    };

    const Seen verified = select();
    // rfind with position 0 matches only at the start, so this tests for the prefix "ZT400A".
    ASSERT_EQ(verified.name.rfind("ZT400A", 0), 0u) << verified.name;
    ASSERT_EQ(verified.unauthorized, 0);
    ASSERT_TRUE(verified.messages.empty()) << verified.messages[0];

    Seen unread;
    {
        // The limit holds only inside this block; it is lifted before the next selection, which
        // must then succeed.
        const fwtest::FileSizeLimit limit(16);
        unread = select();
    }
    EXPECT_EQ(unread.name, "");
    EXPECT_EQ(unread.unauthorized, 1);
    EXPECT_FALSE(unread.exportEnabled);
    EXPECT_EQ(unread.messages,
              std::vector<std::string>{
                  "The description of body ZT400A cannot be read: the temporary folder " +
                  platform::PrivateTempDir() + " cannot take its deciphered copy (" + std::strerror(EFBIG) +
                  ").\nThis body is unverified until its description is read."});

    // The same window selects the same body again: the earlier failure must not stick, neither in
    // the unauthorized status nor in the Export command.
    const Seen again = select();
    EXPECT_EQ(again.name, verified.name);
    EXPECT_EQ(again.unauthorized, 0);
    EXPECT_EQ(again.exportEnabled, verified.exportEnabled);
    EXPECT_TRUE(again.messages.empty()) << again.messages[0];
}

TEST_F(WindowTest, OnLineAndOffLineModes) {
    CFusewrightDlg dlg;
    dlg.show();
    // Without a body the switch to on-line is refused with a message.
    dlg.Action(ID_ON_LINE)->trigger();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Please select the body!");
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    ui_.Clear();
    dlg.Action(ID_ON_LINE)->trigger();
    EXPECT_TRUE(Checked(dlg, ID_ON_LINE));
    EXPECT_FALSE(Checked(dlg, ID_OFF_LINE));
    // The same action serves both modes and changes its text with them, while Export is available
    // only off-line.
    EXPECT_EQ(dlg.Action(ID_STANDALONE_SETTING)->text(), "Auto-Run");
    EXPECT_FALSE(Enabled(dlg, ID_EXPORT));
    EXPECT_FALSE(Enabled(dlg, ID_SERIAL_NUMBER_READER));
    EXPECT_EQ(dlg.ExportEnabled(), 0);
    dlg.Action(ID_OFF_LINE)->trigger();
    EXPECT_EQ(dlg.Action(ID_STANDALONE_SETTING)->text(), "Standalone Setting");
    EXPECT_EQ(dlg.ExportEnabled(), 1);
    EXPECT_TRUE(Checked(dlg, ID_OFF_LINE));
}

TEST(SingleInstanceReportTest, SecondCopyIsReported) {
    platform::RecordingUi ui;
    platform::ScopedUiService use(ui);
    // Copies of a program whose name only this test's children carry: one copy alone is no
    // second one.
    const fwtest::UniquelyNamedSleeper program;
    {
        // The block ends this single copy before the two copies below are started.
        const fwtest::RunningCopies first(program.Argv(), 1);
        ASSERT_TRUE(first.Started());
        EXPECT_FALSE(ReportAnotherInstance(program.Name()));
        EXPECT_TRUE(ui.Messages().empty());
    }
    const fwtest::RunningCopies copies(program.Argv(), 2);
    ASSERT_TRUE(copies.Started());
    // Only at a count of two does the function return true and show its message, here the default
    // text.
    EXPECT_TRUE(ReportAnotherInstance(program.Name()));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Fusewright tool already opened, please check!");
}

TEST_F(WindowTest, SettingMenuOpensTheWindowsOwnDialogsAndFollowsTheFlag) {
    CFusewrightDlg dlg;
    std::vector<std::string> opened;
    // Numbers the buttons of the confirm dialog: 1 turns the feature off, 2 modifies it and 3
    // cancels. The runner uses it, less one, as the index into ids.
    int confirmAnswer = 3;
    // Modal dialogs are answered here: the limit dialog stores 100, the confirm dialog answers.
    dlg.SetModalRunner([&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        if (auto* limit = dynamic_cast<CFusewrightTimeLimitDlg*>(&dialog)) {
            // The limit dialog is filled in and confirmed through its own OnOK, so the value takes
            // the same way as a user's input.
            limit->show();
            limit->findChild<QLineEdit*>("id1044")->setText("100");
            limit->OnOK();
        } else if (auto* confirm = dynamic_cast<CFusewrightConfirmDlg*>(&dialog)) {
            const int ids[] = {1159, 1160, 2};
            QTest::mouseClick(
                confirm->findChild<QWidget*>(QStringLiteral("id%1").arg(ids[confirmAnswer - 1])),
                Qt::LeftButton);
        }
        return 1;
    });
    dlg.show();
    dlg.OnMenuBtnProgramLimit();
    // The limit is still off, so only the setting dialog may open and no confirm dialog before it.
    EXPECT_EQ(opened, std::vector<std::string>{"IDD_149"});
    EXPECT_EQ(dlg.Agent()->GetProgramLimitTimeSize(), 100u);
    EXPECT_TRUE(Checked(dlg, ID_PROGRAM_LIMIT));

    // With the limit on, the same command asks first, and answer 1 must clear both the agent's
    // action and the mark.
    confirmAnswer = 1;
    dlg.OnMenuBtnProgramLimit();
    EXPECT_EQ(opened.back(), "IDD_171");
    EXPECT_FALSE(dlg.Agent()->GetProgramTimeLimitAction());
    EXPECT_FALSE(Checked(dlg, ID_PROGRAM_LIMIT));
}

// A checkable action flips its own mark on every trigger, so the window has to set the mark again
// from the agent after each path through the dialogs.
TEST_F(WindowTest, SettingMarksFollowTheFeaturesWhateverPathTheFlowTakes) {
    CFusewrightDlg dlg;
    int confirmAnswer = 3;
    // The confirm dialog answers as the test asks; every setting dialog is cancelled.
    dlg.SetModalRunner([&](QDialog& dialog) {
        if (auto* confirm = dynamic_cast<CFusewrightConfirmDlg*>(&dialog)) {
            // Answer 2 makes the flow open the setting dialog next, which falls through to the 0
            // below and so counts as cancelled.
            const int ids[] = {1159, 1160, 2};
            QTest::mouseClick(
                confirm->findChild<QWidget*>(QStringLiteral("id%1").arg(ids[confirmAnswer - 1])),
                Qt::LeftButton);
        }
        return 0;
    });
    dlg.show();
    C_FusewrightAgent& agent = *dlg.Agent();
    struct Feature {
        int id;
        std::function<void()> turnOn;
    };
    // Each entry turns its feature on directly in the agent, past the dialogs. The OTP LED sets
    // the program limit as well, because it is refused without one.
    const Feature features[] = {
        {ID_AD_TRIM, [&] { agent.SetADTrim("5.0", 1, "1.396", 0, 3, 3, "10", "08EE", 2048, 1); }},
        {ID_OSC_TRIM, [&] { agent.SetOSCTrim(8000000, "1", "1", 1); }},
        {ID_PROGRAM_LIMIT, [&] { agent.SetProgramTimeLimit(100, 1); }},
        {ID_OTP_LED,
         [&] {
             agent.SetProgramTimeLimit(100, 1);
             agent.SetOTPLEDNumber(0x10, 1);
         }},
    };
    for (const Feature& f : features) {
        SCOPED_TRACE(f.id);
        QAction* action = dlg.Action(f.id);
        // Triggering a disabled action does nothing, so the action is enabled by hand whatever the
        // body allows.
        action->setEnabled(true);
        action->trigger();  // off, the dialog is cancelled
        EXPECT_FALSE(action->isChecked());
        f.turnOn();
        // On: Cancel (or Esc), and Modify with a cancelled dialog, leave the feature and its mark on.
        for (int answer : {3, 2, 3, 2}) {
            confirmAnswer = answer;
            action->trigger();
            EXPECT_TRUE(action->isChecked()) << "answer " << answer;
        }
        confirmAnswer = 1;
        action->trigger();
        EXPECT_FALSE(action->isChecked());
        // Turning any feature off must also leave the program limit's mark in step with the agent,
        // whether the limit itself stayed on or not.
        EXPECT_TRUE(Checked(dlg, ID_PROGRAM_LIMIT) == (agent.GetProgramTimeLimitAction() != 0));
    }
    // The OTP LED refuses without a program limit: no mark.
    agent.SetProgramTimeLimit(0, 0);
    dlg.Action(ID_OTP_LED)->trigger();
    EXPECT_FALSE(Checked(dlg, ID_OTP_LED));
    EXPECT_EQ(ui_.Messages().back().text, "Set the settings of 'Program Limit' first!");

    // The external bridge shows no mark on any path; disabling it restores the default time-out.
    QAction* bridge = dlg.Action(ID_EXT_BRIDGE);
    bridge->setEnabled(true);
    bridge->trigger();
    EXPECT_FALSE(bridge->isChecked());
    // Turned on in the agent with a time-out of 3000, so that the restored default can be told
    // from the value set here.
    agent.SetExtBridgeAction(1);
    agent.SetExtBridgeTimeout(3000);
    // Answer 1 comes last because it turns the bridge off; the two before it need it on.
    for (int answer : {3, 2, 1}) {
        confirmAnswer = answer;
        bridge->trigger();
        EXPECT_FALSE(bridge->isChecked()) << "answer " << answer;
    }
    EXPECT_EQ(agent.GetExtBridgeAction(), 0);
    EXPECT_EQ(agent.GetExtBridgeTimeout(), 0xFFFFFFFF);
}

}  // namespace
