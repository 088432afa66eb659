// The setting menu's flow and its dialogs, driven offscreen: the flow with scripted dialogs and
// confirm answers, the dialogs shown (never run modally) with their controls filled and OK or
// Cancel pressed, checked through the agent and the recorded message boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightADTrimDlg.h"
#include "fusewright/dialogs/FusewrightConfirmDlg.h"
#include "fusewright/dialogs/FusewrightExtBridgeDlg.h"
#include "fusewright/dialogs/FusewrightOSCTrimDlg.h"
#include "fusewright/dialogs/FusewrightOTPLEDDlg.h"
#include "fusewright/dialogs/FusewrightSerialNumberDlg.h"
#include "fusewright/dialogs/FusewrightTimeLimitDlg.h"
#include "fusewright/dialogs/SettingMenuFlow.h"
#include "platform/UiService.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

using fusewright::SettingEntry;

// Finds a control by its object name, the letters id and the number. EXPECT is used because ASSERT
// cannot leave a function that returns a value; a missing control is thus reported by number
// before the null pointer goes back to the caller.
template <class Widget>
Widget* Control(QWidget* dialog, int id) {
    Widget* control = dialog->findChild<Widget*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

std::vector<std::string> Texts(const platform::RecordingUi& ui) {
    std::vector<std::string> texts;
    for (const auto& message : ui.Messages())
        texts.push_back(message.text);
    return texts;
}

// The folder object ends with this call, so the body works from what Load has taken in. The caller
// owns the body and must keep it alive while an agent points to it.
std::unique_ptr<C_WriterDaughterBoardInfo> MakeBody(const std::string& ini) {
    fwtest::TestFolder folder("setting-body");
    fwtest::WriteFile(folder / "Body.dev", ini);
    auto body = std::make_unique<C_WriterDaughterBoardInfo>();
    body->Load((folder / "Body.dev").c_str());
    return body;
}

class SettingTest : public ::testing::Test {
protected:
    // The recorder is declared before the scope that installs it, so it is still there when the
    // scope ends. The fixture is built anew for each test, so neither messages nor agent settings
    // carry over.
    platform::RecordingUi ui_;
    platform::ScopedUiService scopedUi_{ui_};
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
};

// ---- the menu flow ----

struct FlowRecord {
    std::vector<std::string> calls;
    bool online = false;
    int confirmAnswer = 3;
    // What the setting dialog does when it runs: turn the feature on, or leave it.
    std::function<void(SettingEntry)> dialog;
};

// The functions hold a reference to the record, so it must outlive them, and a test may change the
// mode or the answer between two runs. With no dialog function set, the setting dialog counts as
// run but leaves the agent alone, like a cancelled one.
fusewright::SettingMenuHooks Hooks(FlowRecord& r) {
    fusewright::SettingMenuHooks hooks;
    hooks.isOnlineMode = [&r] { return r.online; };
    hooks.checkMenuItem = [&r](int id, bool on) {
        r.calls.push_back("mark " + std::to_string(id) + (on ? " on" : " off"));
    };
    hooks.runSettingDialog = [&r](SettingEntry entry) {
        r.calls.push_back("dialog");
        if (r.dialog)
            r.dialog(entry);
    };
    hooks.runConfirm = [&r](int type) {
        r.calls.push_back("confirm " + std::to_string(type));
        return r.confirmAnswer;
    };
    hooks.updateInfo = [&r] { r.calls.push_back("info"); };
    return hooks;
}

// Puts a feature on in one step, without its dialog. It does not prepare what an entry depends on:
// the program limit that OTP LED asks for must be set by the test.
void TurnOn(C_FusewrightAgent& agent, SettingEntry entry) {
    switch (entry) {
        case SettingEntry::ADTrim:
            // 08EE and 2048 are the values ComputeADTrim gives for 5.0, 2.5 and 1.396.
            agent.SetADTrim("5.0", 1, "1.396", 0, 3, 3, "10", "08EE", 2048, 1);
            break;
        case SettingEntry::OSCTrim:
            agent.SetOSCTrim(8000000, "1", "1", 1);
            break;
        case SettingEntry::SerialNumberReader: {
            TextList serials;
            serials.Add(C_CLString("00000001"));
            agent.SetSerialNumber(4, 1, 0x100, 4, 1001, serials, 1, 0);
            break;
        }
        case SettingEntry::ProgramLimit:
            agent.SetProgramTimeLimit(100, 1);
            break;
        case SettingEntry::OTPLED:
            agent.SetOTPLEDNumber(0x10, 1);
            break;
        case SettingEntry::ExtBridge:
            agent.SetExtBridgeAction(1);
            break;
    }
}

// Runs the six entries from both states. A fresh agent and record are made for each pass, so no
// feature left on by one entry can make the next one refuse.
TEST_F(SettingTest, FlowOffOpensTheDialogOnAsksAndActsOnTheAnswer) {
    struct Case {
        SettingEntry entry;
        int id;
        int type;
        bool mark;
    };
    // The ids, types and marks are written out again and not taken from kSettingEntries, so a slip
    // in that table makes the test fail.
    const Case entries[] = {
        {SettingEntry::ADTrim, 32815, 1, true},
        {SettingEntry::OSCTrim, 32826, 4, true},
        {SettingEntry::SerialNumberReader, 32825, 2, true},
        {SettingEntry::ProgramLimit, 32816, 3, true},
        {SettingEntry::OTPLED, 32850, 5, true},
        {SettingEntry::ExtBridge, 32876, 6, false},
    };
    for (const Case& c : entries) {
        const std::string id = std::to_string(c.id);
        // Off, the dialog stores: the mark follows the flag. Off, the dialog is cancelled: mark off.
        for (bool stores : {true, false}) {
            SCOPED_TRACE(id + (stores ? " off, stored" : " off, cancelled"));
            C_FusewrightAgent agent;
            // The size is the same for all, but the flag is on for OTP LED alone. ProgramLimit
            // itself must start off, or the flow would ask the confirm question.
            agent.SetProgramTimeLimit(100, c.entry == SettingEntry::OTPLED ? 1 : 0);  // OTP LED needs it
            FlowRecord r;
            r.dialog = [&](SettingEntry e) {
                if (stores)
                    TurnOn(agent, e);
            };
            fusewright::RunSettingMenuEntry(c.entry, agent, Hooks(r));
            std::vector<std::string> expected{"dialog"};
            if (c.mark)
                expected.push_back("mark " + id + (stores ? " on" : " off"));
            EXPECT_EQ(r.calls, expected);
            EXPECT_EQ(fusewright::IsSettingOn(agent, c.entry), stores);
        }
        for (int answer : {1, 2, 3}) {
            SCOPED_TRACE(id + " on, answer " + std::to_string(answer));
            C_FusewrightAgent agent;
            if (c.entry == SettingEntry::OTPLED)
                agent.SetProgramTimeLimit(100, 1);
            TurnOn(agent, c.entry);
            FlowRecord r;
            r.confirmAnswer = answer;
            fusewright::RunSettingMenuEntry(c.entry, agent, Hooks(r));
            std::vector<std::string> expected{"confirm " + std::to_string(c.type)};
            if (answer == 1) {
                // The page is rebuilt before the mark goes off, and after DisableSetting has
                // changed the agent.
                expected.push_back("info");
                if (c.mark)
                    expected.push_back("mark " + id + " off");
            } else if (answer == 2) {
                expected.push_back("dialog");
            }
            EXPECT_EQ(r.calls, expected);
            // Here the dialog function is empty, so modify leaves the feature on; of the three
            // answers, 1 alone turns it off.
            EXPECT_EQ(fusewright::IsSettingOn(agent, c.entry), answer != 1);
        }
    }
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(SettingTest, FlowRefusalsAndWhatDisablingSerialNumbersClears) {
    FlowRecord r;
    r.online = true;
    fusewright::RunSettingMenuEntry(SettingEntry::SerialNumberReader, agent_, Hooks(r));
    fusewright::RunSettingMenuEntry(SettingEntry::ProgramLimit, agent_, Hooks(r));
    fusewright::RunSettingMenuEntry(SettingEntry::OTPLED, agent_, Hooks(r));
    // OTP LED is refused for the missing limit, not for the mode, and its mark is not touched:
    // three messages but two mark calls.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mark 32825 off", "mark 32816 off"}));
    EXPECT_EQ(Texts(ui_), (std::vector<std::string>{
                              "The serial number feature is not supported for On-Line mode.",
                              "The program limit feature is not supported for On-Line mode.",
                              "Set the settings of 'Program Limit' first!",
                          }));

    // Serial numbers on: the program limit refuses in standalone mode too, with the error icon.
    ui_.Clear();
    TurnOn(agent_, SettingEntry::SerialNumberReader);
    // A precondition of the checks below: storing serial numbers has also switched the program
    // limit on, though no step here set it directly.
    ASSERT_TRUE(agent_.GetProgramTimeLimitAction());
    FlowRecord standalone;
    fusewright::RunSettingMenuEntry(SettingEntry::ProgramLimit, agent_, Hooks(standalone));
    // An empty record means that the refusal came before the confirm question and that no mark was
    // changed.
    EXPECT_TRUE(standalone.calls.empty());
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "The serial number is already enabled, you can't modify it !!");
    EXPECT_EQ(ui_.Messages()[0].flags & platform::MB_ICONERROR, platform::MB_ICONERROR);

    // The same record now answers disable, and its mode is not on-line, so the serial number entry
    // is let through. Both flags must go off: the limit came with the serial numbers and leaves
    // with them.
    standalone.confirmAnswer = 1;
    fusewright::RunSettingMenuEntry(SettingEntry::SerialNumberReader, agent_, Hooks(standalone));
    EXPECT_FALSE(agent_.GetSerialNumberAction());
    EXPECT_FALSE(agent_.GetProgramTimeLimitAction());
}

// The menu uses types 1 to 6; the numbers on either side, 0 and 7, get the unknown texts. The
// wording is compared to the letter.
TEST_F(SettingTest, ConfirmDialogTextsAndAnswers) {
    EXPECT_EQ(CFusewrightConfirmDlg::Caption(2).toStdString(), "Serial Number Confirm Dialog");
    EXPECT_EQ(CFusewrightConfirmDlg::Text(6).toStdString(),
              "Do you want to disable or modify it?\n\n[Disblae]: To disable the External Bridge feature.\n"
              "[Modify]: To modify the External Bridge feature.\n[Cancel]: To close this dialog.");
    EXPECT_EQ(CFusewrightConfirmDlg::Caption(7).toStdString(), "Unknown Confirm Dialog");
    EXPECT_EQ(CFusewrightConfirmDlg::Text(0).toStdString(), "Unknown (Not support type) ... ");

    // Pairs of button and result, matching what the flow reads from runConfirm. A new dialog is
    // made for each pair, so a result cannot come from the click before.
    for (const auto& [id, result] : std::vector<std::pair<int, int>>{{1159, 1}, {1160, 2}, {2, 3}}) {
        CFusewrightConfirmDlg dialog(3);
        dialog.show();
        QPushButton* button = Control<QPushButton>(&dialog, id);
        if (id == 1159) {
            EXPECT_EQ(button->text().toStdString(), "Disbale");
        }
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.GetResult(), result);
        EXPECT_FALSE(dialog.isVisible());
    }
    CFusewrightConfirmDlg escaped(1);
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.GetResult(), 3);
    EXPECT_FALSE(escaped.isVisible());
}

// ---- AD trim ----

TEST(ADTrim, ValuesInSinglePrecision) {
    // The AD value is the target's share of the reference on a scale of 4095: 1.396 / 2.5 x 4095
    // is about 2286.6, and its whole part 2286 is 08EE in hex, written with four digits.
    const auto a = fusewright::ComputeADTrim(5.0f, 2.5f, 1.396f);
    EXPECT_EQ(a.adValue, "08EE");
    EXPECT_EQ(a.idealVdd, 2048);
    EXPECT_EQ(fusewright::ComputeADTrim(3.3f, 2.5f, 1.396f).idealVdd, 1351);
    // The whole text has to be a number: a unit, a comma and a leading blank are refused.
    for (const char* text : {"5.0V", "5,0", " 5", "abc"})
        EXPECT_FALSE(fusewright::ReadVoltageText(text).has_value()) << text;
    // An empty text reads as 0 and not as a failure. The dialog still refuses it, with the same
    // message as a value that cannot be read.
    EXPECT_EQ(fusewright::ReadVoltageText(""), 0.0f);
    EXPECT_EQ(fusewright::ReadVoltageText("3.3"), 3.3f);
}

TEST_F(SettingTest, ADTrimChecksStoresAndReloads) {
    struct Case {
        const char* vdd;
        int reference;
        const char* target;
        const char* message;  // empty: stored
    };
    // The rows test limits. 5.5 passes and 5.51 does not; 3.3 passes with reference 1 but not with
    // 2, so VDD is judged together with the chosen reference. With reference 3, which is VDD
    // itself, a target of 3.0 equals the 3.0 supply and passes, while 3.1 is above it.
    const Case cases[] = {
        {"5.0", 1, "1.396", ""},
        {"3.3", 1, "1.396", ""},
        {"3.3", 2, "1.396", "VDD Voltage Value Failed!"},
        {"5.5", 1, "1.396", ""},
        {"5.51", 1, "1.396", "VDD Voltage Value Failed!"},
        {"5.0V", 1, "1.396", "VDD Voltage Value Failed!"},
        {"", 1, "1.396", "VDD Voltage Value Failed!"},
        {"3.0", 3, "3.0", ""},
        {"3.0", 3, "3.1", "Target Voltage Value Failed!"},
        {"5.0", 1, "", "Target Voltage Value Failed!"},
    };
    agent_.SetADTrim("", 0, "", 0, 3, 3, "10", "", 0, 1);
    FusewrightADTrimDlg dialog(&agent_);
    int rebuilt = 0;
    dialog.SetInfoUpdater([&] { ++rebuilt; });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vdd) + " / " + std::to_string(c.reference) + " / " + c.target);
        ui_.Clear();
        rebuilt = 0;
        dialog.show();
        Control<QLineEdit>(&dialog, 1044)->setText(c.vdd);
        Control<QComboBox>(&dialog, 1102)->setCurrentIndex(c.reference);
        Control<QLineEdit>(&dialog, 1113)->setText(c.target);
        dialog.OnOK();
        if (*c.message) {
            EXPECT_EQ(Texts(ui_), std::vector<std::string>{c.message});
            // After a refusal the window stays up for a correction. hide() then puts it away
            // without the question that close() asks.
            EXPECT_TRUE(dialog.isVisible());
            dialog.hide();
        } else {
            EXPECT_TRUE(ui_.Messages().empty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(rebuilt, 1);
            EXPECT_EQ(agent_.GetVDDVoltage(), c.vdd);
            EXPECT_EQ(agent_.GetRefVoltageIndex(), c.reference);
        }
    }
    // The last store was 3.0 with the reference VDD: 4095 / 3.0 x 3.0 = 4095.
    EXPECT_EQ(agent_.GetADValue(), "0FFF");
    // Every opening shows the fixed texts again, not the stored ones.
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), "5.0");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1113)->text().toStdString(), "1.396");
    EXPECT_EQ(Control<QComboBox>(&dialog, 1102)->currentIndex(), 3);
    EXPECT_EQ(Control<QComboBox>(&dialog, 1104)->count(), 4);
    dialog.hide();
}

// An item of the body's clock list, such as 4M,0, shows the part before the comma, and the default
// index 2 selects the third item, 1M, counted from 0.
TEST_F(SettingTest, ADTrimTakesTheBodysClockListsAndDefaults) {
    auto body = MakeBody(
        "[FusewrightInfo]\nADTrimSupportInternalClockCount=3\nInternalClock00=4M,0\nInternalClock01=2M,1\n"
        "InternalClock02=1M,2\nADTrimInternalClockDefaultIndex=2\nADTrimThreadhold=12\nADTrimValSetupEn=1\n");
    agent_.SetBodyInfo(body.get(), 1, 1);
    FusewrightADTrimDlg dialog(&agent_);
    dialog.show();
    QComboBox* internal = Control<QComboBox>(&dialog, 1103);
    ASSERT_EQ(internal->count(), 3);
    EXPECT_EQ(internal->itemText(0).toStdString(), "4M");
    EXPECT_EQ(internal->currentIndex(), 2);
    EXPECT_EQ(Control<QComboBox>(&dialog, 1105)->itemText(0).toStdString(), "Fosc/8");
    dialog.hide();
    // The agent belongs to the fixture and outlives the local body, so it must drop its pointer
    // before the test ends. The later tests that set a body end in the same way.
    agent_.SetBodyInfo(nullptr, 1, 0);
}

// Escape and the window's close must go through the same question. No keeps the window, Yes closes
// it, and the 5 typed before never reaches the agent.
TEST_F(SettingTest, CancelAsksBeforeLeavingUnchanged) {
    CFusewrightTimeLimitDlg dialog(&agent_);
    dialog.show();
    Control<QLineEdit>(&dialog, 1044)->setText("5");
    ui_.Answer(platform::IDNO);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    ui_.Answer(platform::IDYES);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Texts(ui_),
              std::vector<std::string>(2, "Do you want to close this dialog and do \"NOT\" modify it?"));
    EXPECT_FALSE(agent_.GetProgramTimeLimitAction());
}

// ---- OSC trim ----

TEST(OSCTrim, PercentTexts) {
    // At most one digit stands on each side of the point, and one side may be empty. 5. and .5
    // pass; 55, 5.55 and 10 have a digit too many, and a sign is refused.
    for (const char* text : {"5", "0.5", "5.5", ".5", "5."})
        EXPECT_TRUE(fusewright::IsPercentText(text)) << text;
    for (const char* text : {"55", "5.55", "10", "", "a", "5a", "-5"})
        EXPECT_FALSE(fusewright::IsPercentText(text)) << text;
}

TEST_F(SettingTest, OSCTrimRangeModesAndListIndex) {
    // The tolerance rate counts in thousandths: 1000000 x 20 / 1000 = 20000 either way, which
    // gives the range 980000 to 1020000 tried below.
    auto body = MakeBody(
        "[FusewrightInfo]\nOSCTrimFrequency=1000000\nOSCTrimPercent=1,2,3\nOSCTrimPercentDefaultIndex=1\n"
        "EnableOSCTrimModifyFrequency=1\nModifyFrequencyToleranceRate=20\n");
    agent_.SetBodyInfo(body.get(), 1, 1);
    agent_.SetOSCTrim(1000000, "3", "1", 1);
    FusewrightOSCTrimDlg dialog(&agent_);
    dialog.show();
    // Both stored texts are in the list: list mode with them selected.
    EXPECT_TRUE(Control<QRadioButton>(&dialog, 1127)->isChecked());
    // The sign and the blank belong to the list's display; the agent holds the bare 3, as the
    // check after the loop shows.
    EXPECT_EQ(Control<QComboBox>(&dialog, 1103)->currentText().toStdString(), "+ 3");
    EXPECT_EQ(Control<QComboBox>(&dialog, 1102)->currentText().toStdString(), "- 1");
    EXPECT_TRUE(Control<QLineEdit>(&dialog, 1044)->isEnabled());

    // 98 % to 102 %, both ends included.
    for (const auto& [text, passes] : std::vector<std::pair<const char*, bool>>{
             {"980000", true}, {"1020000", true}, {"1020001", false}, {"979999", false}, {"0xF4240", true}}) {
        SCOPED_TRACE(text);
        ui_.Clear();
        // A passing value closes the window, so it is opened again for each text. The last one,
        // 0xF4240, is 1000000 in hex and is the value found in the agent afterwards.
        dialog.show();
        Control<QLineEdit>(&dialog, 1044)->setText(text);
        dialog.OnOK();
        if (passes) {
            EXPECT_TRUE(ui_.Messages().empty());
            EXPECT_FALSE(dialog.isVisible());
        } else {
            EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The value of frequency is failed, please check.\n"
                                                           "The range is from 980000 to 1020000."});
            EXPECT_TRUE(dialog.isVisible());
            dialog.hide();
        }
    }
    EXPECT_EQ(agent_.GetOSCTrimFrequency(), 1000000u);
    EXPECT_EQ(agent_.GetOSCTrimPercentPositive(), "3");

    // One stored text missing from the list: typed mode with the stored texts.
    agent_.SetOSCTrim(1000000, "0.5", "1", 1);
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(&dialog, 1134)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1125)->text().toStdString(), "0.5");
    Control<QLineEdit>(&dialog, 1124)->setText("55");
    ui_.Clear();
    dialog.OnOK();
    EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The value of percent is failed, please check."});
    dialog.hide();
    agent_.SetBodyInfo(nullptr, 1, 0);
}

// The list has two items and the default index is 5, so list mode has no valid default to store.
// OK must refuse this and leave the trim off.
TEST_F(SettingTest, OSCTrimDefaultIndexBeyondTheListIsRefused) {
    auto body = MakeBody("[FusewrightInfo]\nOSCTrimPercent=1,2\nOSCTrimPercentDefaultIndex=5\n");
    agent_.SetBodyInfo(body.get(), 1, 1);
    FusewrightOSCTrimDlg dialog(&agent_);
    dialog.show();
    dialog.SetListMode(true);
    dialog.OnOK();
    EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The value of percent is failed, please check."});
    EXPECT_FALSE(agent_.GetOSCTrimAction());
    dialog.hide();

    // Without a percent list: typed mode and the "+" edit disabled.
    auto plain = MakeBody("[FusewrightInfo]\nOSCTrimFrequency=8000000\n");
    agent_.SetBodyInfo(plain.get(), 1, 1);
    // Showing the same dialog again is enough for it to take over the new body.
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(&dialog, 1134)->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1125)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(&dialog, 1124)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1044)->isEnabled());
    dialog.hide();
    agent_.SetBodyInfo(nullptr, 1, 0);
}

// A body that keeps the frequency fixed: the dialog shows and stores the body's frequency, whatever
// the set-up held (0 after the trim was switched off).
TEST_F(SettingTest, OSCTrimOfAFixedFrequencyShowsAndStoresTheBodys) {
    // The tolerance is given although the frequency may not be changed, so its presence alone must
    // not enable the edit.
    auto body = MakeBody(
        "[FusewrightInfo]\nOSCTrimFrequency=8000000\nOSCTrimPercent=1,2\nEnableOSCTrimModifyFrequency=0\n"
        "ModifyFrequencyToleranceRate=20\n");
    agent_.SetBodyInfo(body.get(), 1, 1);
    // The same values that DisableSetting leaves for this entry: frequency 0, empty percents, flag
    // off.
    agent_.SetOSCTrim(0, "", "", 0);
    FusewrightOSCTrimDlg dialog(&agent_);
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), "8000000");
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1044)->isEnabled());
    dialog.SetListMode(true);
    dialog.OnOK();
    EXPECT_TRUE(ui_.Messages().empty());
    EXPECT_TRUE(agent_.GetOSCTrimAction());
    EXPECT_EQ(agent_.GetOSCTrimFrequency(), 8000000u);
    dialog.hide();
    agent_.SetBodyInfo(nullptr, 1, 0);
}

// ---- serial numbers ----

TEST_F(SettingTest, SerialNumberListFileLoadsShowsAndStores) {
    // In good.csv ZZ stands between two serials, so the read must go on after a bad line; in
    // bad.csv neither of the two lines is a serial.
    fwtest::TestFolder folder("serial-dialog");
    // The header as the generator writes it, then one serial a line.
    fwtest::WriteFile(folder / "good.csv", "4\n1A0\n1\n4\n1001\n00000001\nZZ\n00000002\n");
    fwtest::WriteFile(folder / "bad.csv", "4\n1A0\n0\n4\n1001\nZZ\nYY\n");
    C_WriterProcess process(nullptr, &agent_, &common_);
    FusewrightSerialNumberDlg dialog(&agent_, &common_, &process);
    dialog.show();

    ui_.AnswerDialog(folder / "good.csv");
    dialog.OnBrowse();
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(ui_.Dialogs()[0].filter, "CSV Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|");
    EXPECT_EQ(ui_.Dialogs()[0].defaultExtension, "csv");
    const auto& t = dialog.GetTexts();
    EXPECT_EQ(t.length, "Length: 4");
    EXPECT_EQ(t.count, "Count: 2");
    EXPECT_EQ(t.type, "Serial Type: Sequential");
    // The address in the file is hex without a prefix: 1A0 is 0x1A0, shown in lower case.
    EXPECT_EQ(t.startAddress, "Start Address = 0x1a0");
    EXPECT_EQ(t.csvVersion, "CSV Version: 1001");
    EXPECT_EQ(t.actualSize, "Actual Size: 4");
    // Failed lines come first with their number, then the good ones. The count above covers the
    // good ones alone, 2 of 3 lines.
    EXPECT_EQ(t.list,
              "The serial number is failed as below: (1)\r\n0xZZ\r\n\r\n"
              "The serial number as below:\r\n0x00000001\r\n0x00000002\r\n");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), folder / "good.csv");
    // A failed line among good ones does not stop OK; the two good serials are stored.
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(agent_.GetSerialNumberAction());
    EXPECT_EQ(agent_.GetSerialNumberCount(), 2);
    EXPECT_EQ(agent_.GetSerialNumberStartAddress(), 0x1A0u);

    // Opening again shows the stored list with an empty path.
    dialog.show();
    EXPECT_EQ(dialog.GetTexts().list, "The serial number as below:\r\n0x00000001\r\n0x00000002\r\n");
    EXPECT_TRUE(Control<QLineEdit>(&dialog, 1044)->text().isEmpty());

    // Every entry failed: OK refuses.
    ui_.AnswerDialog(folder / "bad.csv");
    dialog.OnBrowse();
    EXPECT_EQ(dialog.GetTexts().list, "The serial number is failed as below: (2)\r\n0xZZ\r\n0xYY\r\n\r\n");
    dialog.OnOK();
    EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The file is failed, please check!"});
    EXPECT_TRUE(dialog.isVisible());

    // A cancelled browse empties the dialog and says the load failed.
    ui_.Clear();
    ui_.AnswerDialog(std::nullopt);
    dialog.OnBrowse();
    EXPECT_EQ(Texts(ui_), std::vector<std::string>{"Load the serial number file failed, please check."});
    EXPECT_EQ(ui_.Messages()[0].caption, "Error");
    EXPECT_EQ(dialog.GetTexts().count, "Count: 0");
    EXPECT_TRUE(dialog.GetTexts().list.empty());
    dialog.hide();
}

// The list's serial bytes are judged against the selected body: a target address whose bytes run
// past the code area, or into a reserved area, is refused with the address named and nothing kept;
// the last bytes below the code area's end are taken.
TEST_F(SettingTest, SerialNumberListBeyondTheBodysCodeAreaIsRefused) {
    fwtest::TestFolder folder("serial-dialog");
    // The code area ends at 0x47FF and the reserved area covers 0x47C0 to 0x47EF. Of the four-byte
    // serials, 4800 starts beyond the end, 47FE would run to 0x4801, and 47EC takes the last four
    // reserved bytes, up to 0x47EF.
    auto body = MakeBody("[CodeInfo]\nCodeSize=0x4800\nReservedCount=1\nReserved00=0x47C0,0x30\n");
    agent_.SetBodyInfo(body.get(), 1, 1);
    C_WriterProcess process(nullptr, &agent_, &common_);
    FusewrightSerialNumberDlg dialog(&agent_, &common_, &process);
    dialog.show();
    for (const char* address : {"4800", "47FE", "47EC"}) {
        SCOPED_TRACE(address);
        const std::string path = folder / (std::string(address) + ".csv");
        fwtest::WriteFile(path, std::string("4\n") + address + "\n1\n4\n1001\n00000001\n");
        ui_.Clear();
        ui_.AnswerDialog(path);
        dialog.OnBrowse();
        EXPECT_EQ(Texts(ui_), std::vector<std::string>{path + "\nSerial Number Start Address 0x" + address +
                                                       " is not allowed for this body, please check!"});
        EXPECT_EQ(dialog.GetTexts().count, "Count: 0");
        // Cleared so that the next comparison sees the message of OK alone, which refuses because
        // the failed load kept no serial.
        ui_.Clear();
        dialog.OnOK();
        EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The file is failed, please check!"});
        EXPECT_FALSE(agent_.GetSerialNumberAction());
    }
    const std::string inside = folder / "inside.csv";
    // 0x47FC to 0x47FF are the last four bytes of the code area and lie above the reserved ones.
    fwtest::WriteFile(inside, "4\n47FC\n1\n4\n1001\n00000001\n");
    ui_.Clear();
    ui_.AnswerDialog(inside);
    dialog.OnBrowse();
    EXPECT_TRUE(ui_.Messages().empty());
    dialog.OnOK();
    EXPECT_TRUE(agent_.GetSerialNumberAction());
    EXPECT_EQ(agent_.GetSerialNumberStartAddress(), 0x47FCu);
    dialog.hide();
    agent_.SetBodyInfo(nullptr, 1, 0);
}

// A list with more rejected lines than the read hands out shows the ones it has and how many more.
TEST_F(SettingTest, SerialNumberListShowsHowManyRejectedLinesItLeftOut) {
    fwtest::TestFolder folder("serial-dialog");
    std::string list = "4\n1A0\n1\n4\n1001\n00000001\n";
    std::string shown;
    // Three lines more than the read keeps, with the limit taken from the class so the test
    // follows it. Each text, Z0, Z1 and so on, is no hex number and fails; the expected list takes
    // the first ones up to the limit.
    for (int i = 0; i < C_WriterProcess::kMaxFailedLinesKept + 3; ++i) {
        list += "Z" + std::to_string(i) + "\n";
        if (i < C_WriterProcess::kMaxFailedLinesKept) {
            shown += "0xZ" + std::to_string(i) + "\r\n";
        }
    }
    fwtest::WriteFile(folder / "many.csv", list);
    C_WriterProcess process(nullptr, &agent_, &common_);
    FusewrightSerialNumberDlg dialog(&agent_, &common_, &process);
    dialog.show();
    ui_.AnswerDialog(folder / "many.csv");
    dialog.OnBrowse();
    // The number in brackets is the count of lines kept, not of all that failed; the rest appears
    // in the last line as 3 more.
    EXPECT_EQ(dialog.GetTexts().list,
              "The serial number is failed as below: (" +
                  std::to_string(C_WriterProcess::kMaxFailedLinesKept) + ")\r\n" + shown +
                  "... and 3 more.\r\n\r\nThe serial number as below:\r\n0x00000001\r\n");
    dialog.hide();
}

// ---- program limit, OTP LED, external bridge ----

TEST_F(SettingTest, ProgramLimitClampsAndAsksOnZero) {
    CFusewrightTimeLimitDlg dialog(&agent_);
    struct Case {
        const char* text;
        std::vector<int> answers;
        std::vector<std::string> messages;
        bool closed;
        int action;
        uint32_t size;
    };
    // The rows build on each other, as one agent serves all. After the clamp to 2097152, No on a 0
    // leaves that size and the flag as they were; Yes switches the limit off, and the size then
    // reads 1048576. A value too large is not refused: it is cut to the maximum, stored, and the
    // window closes after a message. -1 is handled as too large, too.
    const Case cases[] = {
        {"2097152", {}, {}, true, 1, 2097152},
        {"2097153",
         {},
         {"Program limit exceeded maximum number 2097152, please modify it."},
         true,
         1,
         2097152},
        {"-1", {}, {"Program limit exceeded maximum number 2097152, please modify it."}, true, 1, 2097152},
        {"0", {platform::IDNO}, {"Do you want to disable the program limit?"}, false, 1, 2097152},
        {"0", {platform::IDYES}, {"Do you want to disable the program limit?"}, true, 0, 1048576},
        {"100", {}, {}, true, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui_.Clear();
        for (int answer : c.answers)
            ui_.Answer(answer);
        dialog.show();
        Control<QLineEdit>(&dialog, 1044)->setText(c.text);
        dialog.OnOK();
        EXPECT_EQ(Texts(ui_), c.messages);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        EXPECT_EQ(agent_.GetProgramTimeLimitAction(), c.action);
        EXPECT_EQ(agent_.GetProgramLimitTimeSize(), c.size);
        dialog.hide();
    }
    // The edit is filled from the agent on opening: 100 is what the last row stored.
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), "100");
    dialog.hide();
}

// The number is read as hex and must be below the limit of 100. 64 is 100 in decimal and just
// fails, 63 is 99 and passes; a 0x prefix and an empty text are refused.
TEST_F(SettingTest, OTPLEDNumberBelowTheLimit) {
    agent_.SetProgramTimeLimit(100, 1);
    FusewrightOTPLEDDlg dialog(&agent_, &common_);
    for (const auto& [text, accepted] : std::vector<std::pair<const char*, bool>>{
             {"64", false}, {"0x10", false}, {"", false}, {"63", true}}) {
        SCOPED_TRACE(text);
        ui_.Clear();
        dialog.show();
        Control<QRadioButton>(&dialog, 1134)->setChecked(true);
        Control<QLineEdit>(&dialog, 1044)->setText(text);
        dialog.OnOK();
        EXPECT_EQ(dialog.isVisible(), !accepted);
        if (!accepted) {
            EXPECT_EQ(Texts(ui_), std::vector<std::string>{"Setting failed, please check!"});
        }
        dialog.hide();
    }
    EXPECT_TRUE(agent_.GetOTPLEDAction());
    EXPECT_EQ(agent_.GetOTPLEDNumber(), 0x63u);
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), "63");
    // This button chooses off, as 1134 above chooses on; OK then clears the flag that the loop's
    // last row had set.
    Control<QRadioButton>(&dialog, 1127)->setChecked(true);
    dialog.OnOK();
    EXPECT_FALSE(agent_.GetOTPLEDAction());
}

TEST_F(SettingTest, ExtBridgeTimeoutDigitsOnlyAndNotZero) {
    FusewrightExtBridgeDlg dialog(&agent_, &common_);
    dialog.show();
    // Shown for an agent that was not set up before: 4294967295 is 0xFFFFFFFF, the same default
    // DisableSetting puts back.
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1044)->text().toStdString(), "4294967295");
    QLineEdit* timeout = Control<QLineEdit>(&dialog, 1044);
    timeout->clear();
    // Keys are sent one by one, and the edit drops the letters and the minus, leaving 123. setText
    // does not go through that key filter, so the 0 and the ten digits below reach the handling
    // behind OK.
    QTest::keyClicks(timeout, "1a2-3");
    EXPECT_EQ(timeout->text().toStdString(), "123");
    timeout->setText("0");
    dialog.OnOK();
    EXPECT_EQ(Texts(ui_), std::vector<std::string>{"The timeout value is failed, please check!"});
    EXPECT_TRUE(dialog.isVisible());
    // Ten digits above 32 bits: the setter keeps the largest time-out.
    timeout->setText("9999999999");
    Control<QCheckBox>(&dialog, 1065)->setChecked(false);
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(agent_.GetExtBridgeAction(), 1);
    EXPECT_EQ(agent_.GetExtBridgeTimeout(), 0xFFFFFFFF);
    EXPECT_EQ(agent_.GetExtBridgeCheckBusyAction(), 0);
}

}  // namespace
