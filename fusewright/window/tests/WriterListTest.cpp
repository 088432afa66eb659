// The writer list of the main window against emulated writers: titles, command states, the boxes
// shown and the private messages the refresh sends, for each writer set-up; and the title
// following writers plugged and unplugged with the emulator's tool.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "platform/UiService.h"
#include "platform/base/ByteOrder.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunProgram.h"

namespace {

using namespace fusewright;

// The bare title; the tests append the connection state and the mode to it and compare the result
// exactly.
constexpr char kTitle[] = "Fusewright - V1.0.43";
constexpr char kSerialA[] = "QV0000000021";
constexpr char kSerialB[] = "QV0000000022";
// Compared as a whole, so the double space and the line break count as part of the expected text.
constexpr char kIspNotice[] =
    "Fusewright is in  ISP mode.\nIf ISP is needed, please select [Main menu] -> [Help] -> [ISP Mode].";
constexpr char kNotCalibrated[] = "Fusewright device is not calibrated, please contact with Quorvane!";

// The items the ISP branch switches off.
const int kSettingItems[] = {
    ID_AD_TRIM,      ID_SERIAL_NUMBER_GENERATOR, ID_SERIAL_NUMBER_READER, ID_PROGRAM_LIMIT,
    ID_OSC_TRIM,     ID_LOW_VDD_VERIFY,          ID_EXT_BRIDGE,           ID_SET_CHARGE_TIME,
    ID_SET_WRITER_ID};

// Runs the main window against emulated writers under a fake clock. A test plugs its writers,
// attaches Watch to the window and shows it, then compares the title, the boxes recorded by ui_
// and the messages gathered in sent_.
class WriterListTest : public fwtests::WindowTest {
protected:
    // The members are built in the order of their declaration: the clock comes before the sleeper
    // that points to it, and both come before the scoped objects that refer to them. Reordering
    // the fields would hand out references to objects not yet built.
    WriterListTest()
        : useClock_(clock_), sleeper_(&clock_), useSleeper_(sleeper_), emulator_(emulatorRoot_.Path()) {}

    // A calibrated writer with its ID, set up as the factory leaves it, then changed as asked.
    void Plug(const char* serial, const std::function<void(emulator::WriterState&)>& change = {}) {
        // A failed ASSERT returns from Plug and not from the test, which then goes on without the
        // writer and fails at its own checks.
        ASSERT_TRUE(fwtests::PlugFactoryWriter(emulator_, serial, change));
    }

    // Records the private messages; the firmware upgrade is taken here, the ISP notice shown.
    void Watch(CFusewrightDlg& dlg) {
        // A message is recorded before the filter answers, so sent_ also holds those passed on to
        // the window. True is returned for the firmware upgrade alone. The filter refers to this
        // fixture, which outlives the windows the tests keep as locals.
        dlg.SetMessageFilter([this](uint32_t message) {
            sent_.push_back(message);
            return message == WM_FIRMWARE_UPGRADE;
        });
    }

    // Gives the texts in the order the boxes came. Captions and flags are left out here and
    // checked in BoxesOfTheRefreshAreExact.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages()) {
            texts.push_back(message.text);
        }
        return texts;
    }

    platform::FakeClock clock_;
    platform::ScopedClock useClock_;
    platform::RecordingSleeper sleeper_;
    platform::ScopedSleeper useSleeper_;
    emulator::Emulator emulator_;
    std::vector<uint32_t> sent_;
};

TEST_F(WriterListTest, EachWriterSetUpGivesItsTitleCommandsAndBoxes) {
    // One writer set-up with what the window must show for it. The lists of boxes and messages are
    // compared in order and in full, so an extra entry fails as well as a missing one.
    struct Case {
        const char* what;
        std::function<void()> plug;
        std::string title;
        int normalMode;
        std::vector<std::string> boxes;
        std::vector<uint32_t> sent;
        bool writerIdPresent;
    };
    // Turns a change of the writer's state into a plug function for one writer. The change is
    // captured by copy because the returned function is called long after this parameter is gone.
    const auto one = [this](std::function<void(emulator::WriterState&)> change) {
        return [this, change] { Plug(kSerialA, change); };
    };
    const std::string connected = std::string(kTitle) + " (Connected: 1)";
    // The space at the end belongs to the title and is compared with it.
    const std::string disconnected = std::string(kTitle) + " (Disconnect) ";
    const std::vector<Case> cases = {
        {"no writer", [] {}, disconnected, 0, {}, {}, true},
        {"normal", one({}), connected, 1, {}, {}, true},
        {"ISP mode",
         one([](auto& s) { s.modes = emulator::kModeIsp; }),
         connected + " - ISP Mode",
         0,
         {kIspNotice},
         {WM_ISP_MODE_NOTICE},
         true},
        {"PowerKey",
         one([](auto& s) { s.modes = emulator::kModePowerKey; }),
         connected + " - (PowerKey)",
         1,
         {},
         {},
         true},
        {"firmware version other than expected",
         one([](auto& s) { s.firmware = 0x0101; }),
         connected,
         1,
         {},
         {WM_FIRMWARE_UPGRADE},
         true},
        {"identification without QVFZ",
         [this] {
             Plug(kSerialA);
             // Three letters agree with the expected mark and the last one differs, so a
             // comparison of just the beginning would not notice it. The write comes after Plug,
             // which sets the writer up first.
             const uint8_t tag[4] = {'Q', 'V', 'F', 'X'};
             ASSERT_TRUE(emulator_.WriteMemory(kSerialA, emulator::kMemIdentification, 0, tag, sizeof tag));
         },
         connected,
         1,
         {},
         {WM_FIRMWARE_UPGRADE},
         true},
        {"not calibrated",
         [this] {
             Plug(kSerialA);
             ASSERT_TRUE(emulator_.SetCalibration(kSerialA, false));
         },
         connected,
         1,
         {kNotCalibrated},
         {},
         true},
        {"no writer ID",
         [this] {
             Plug(kSerialA);
             // Erased flash reads as 0xFF, so 64 such bytes at the start of the user area leave no
             // writer ID to find.
             const std::vector<uint8_t> blank(64, 0xFF);
             ASSERT_TRUE(emulator_.WriteMemory(kSerialA, emulator::kMemFlash, emulator::kUserAreaAddress,
                                               blank.data(), static_cast<uint32_t>(blank.size())));
         },
         connected,
         1,
         {},
         {},
         false},
        {"two writers",
         [this] {
             // With two writers the window shows the disconnected title and no normal mode, the
             // same as with none: the connected title stands for exactly one writer.
             Plug(kSerialA);
             Plug(kSerialB);
         },
         std::string(kTitle) + " (Disconnect) ",
         0,
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The emulator is shared by all cases, so writers left by the case before are unplugged
        // first.
        for (const auto& writer : emulator_.Enumerate()) {
            emulator_.Unplug(writer.serial);
        }
        c.plug();
        ui_.Clear();
        sent_.clear();
        CFusewrightDlg dlg;
        // The filter is set between construction and show, so that messages sent while the window
        // is being shown are caught.
        Watch(dlg);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle().toStdString(), c.title);
        EXPECT_EQ(dlg.NormalModeConnected(), c.normalMode);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(sent_, c.sent);
        // The rows without a writer and with two writers also expect 1 here: the flag drops for
        // the row whose single writer has its ID erased.
        EXPECT_EQ(dlg.WriterIdPresent(), c.writerIdPresent ? 1 : 0);
        // Reading settings back needs a writer in normal mode; the ISP item only an ISP writer.
        EXPECT_EQ(Enabled(dlg, ID_READ_SETTING), c.normalMode == 1);
        // Derived from the expected messages instead of a field of its own. A row that expects
        // WM_FIRMWARE_UPGRADE has a message too, but a different one, so it does not count as ISP.
        const bool isp = !c.sent.empty() && c.sent[0] == WM_ISP_MODE_NOTICE;
        EXPECT_EQ(Enabled(dlg, ID_ISP_MODE), isp);
        EXPECT_EQ(Enabled(dlg, ID_SET_WRITER_ID), c.normalMode == 1 && !c.writerIdPresent);
        if (isp) {
            for (int id : kSettingItems) {
                EXPECT_FALSE(Enabled(dlg, id)) << id;
            }
        }
    }
}

// Watch is not used here, so no filter stands between the refresh and the window, and the boxes
// come from the normal path.
TEST_F(WriterListTest, BoxesOfTheRefreshAreExact) {
    Plug(kSerialA, [](auto& s) { s.modes = emulator::kModeIsp; });
    CFusewrightDlg isp;
    isp.show();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].caption, "Fusewright");
    EXPECT_EQ(ui_.Messages()[0].flags, platform::MB_ICONINFORMATION);
    EXPECT_EQ(isp.WriterModelValue(), 0u);
    isp.close();

    emulator_.Unplug(kSerialA);
    Plug(kSerialA);
    ASSERT_TRUE(emulator_.SetCalibration(kSerialA, false));
    // The ISP box of the first window is dropped, so that the count of one below is the
    // calibration box alone.
    ui_.Clear();
    CFusewrightDlg uncalibrated;
    uncalibrated.show();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].caption, "");
    EXPECT_EQ(ui_.Messages()[0].flags, platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(uncalibrated.CalibrationWarnedSerial(), kSerialA);
    // The model byte of the sample writer (0x21) is the writer with the power extender board.
    EXPECT_EQ(uncalibrated.WriterModelValue(), 2u);
}

TEST_F(WriterListTest, CalibrationWarningComesOnceForEachWriterInARow) {
    CFusewrightDlg dlg;
    Watch(dlg);
    dlg.show();
    // The list is refreshed once with no writer and once with the new one, so the window sees a
    // real removal even when the same serial returns. Calibration is taken away before the second
    // refresh, which therefore does not meet a calibrated writer.
    const auto replug = [this, &dlg](const char* serial) {
        for (const auto& writer : emulator_.Enumerate()) {
            emulator_.Unplug(writer.serial);
        }
        dlg.EnumDevice();
        Plug(serial);
        ASSERT_TRUE(emulator_.SetCalibration(serial, false));
        dlg.EnumDevice();
    };
    // A, A again after a replug, then B, then A: the warning follows the last writer warned.
    replug(kSerialA);
    replug(kSerialA);
    // Two replugs of the same serial give one box. B then makes it two, and A makes it three
    // because B was the last one warned.
    EXPECT_EQ(ui_.Messages().size(), 1u);
    replug(kSerialB);
    EXPECT_EQ(ui_.Messages().size(), 2u);
    replug(kSerialA);
    ASSERT_EQ(ui_.Messages().size(), 3u);
    for (const auto& message : ui_.Messages()) {
        EXPECT_EQ(message.text, kNotCalibrated);
    }
    EXPECT_EQ(dlg.CalibrationWarnedSerial(), kSerialA);
}

TEST_F(WriterListTest, UncalibratedWriterSwitchesToTheCalibrationBody) {
    // The calibration body stands in the program's body folder for this test only.
    const std::string body = fwtests::ProgramFolder() + "DeviceInfo/WTR_KVOLT.dev";
    // The calibration body is a copy of ZT100A under another file name, which is why the body name
    // checked below is ZT100A. Overwriting lets the test run even if a copy from an aborted run is
    // still there.
    std::filesystem::copy_file(fwtests::ProgramFolder() + "DeviceInfo/ZT100A.dev", body,
                               std::filesystem::copy_options::overwrite_existing);
    // Removes the copy when the test ends, also when an ASSERT returns early. It is declared
    // before the window and so runs after the window is destroyed.
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{body};
    Plug(kSerialA);
    ASSERT_TRUE(emulator_.SetCalibration(kSerialA, false));
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_NE(dlg.SelectedBody(), nullptr);
    EXPECT_EQ(std::string(dlg.Agent()->GetBodyName()).substr(0, 6), "ZT100A");
    // The body switch refreshes the list itself; the warning still comes once.
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages()[0].text, kNotCalibrated);
    // Boxes with other texts may come as well, so the warnings are counted by their text. The
    // comparison adds 1 for a match and 0 otherwise.
    int warnings = 0;
    for (const auto& message : ui_.Messages()) {
        warnings += message.text == kNotCalibrated;
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(WriterListTest, RefreshDuringUpgradeOrDownloadLeavesTheCommandsAlone) {
    Plug(kSerialA, [](auto& s) { s.modes = emulator::kModeIsp; });
    CFusewrightDlg dlg;
    Watch(dlg);
    // Set before show, so that the refresh made while showing already finds a download running.
    dlg.Agent()->SetDownloadProcessFlag(1);
    dlg.show();
    // A download in progress: the title follows, but no ISP notice and no ISP item.
    EXPECT_EQ(dlg.windowTitle().toStdString(), std::string(kTitle) + " (Connected: 1) - ISP Mode");
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(Enabled(dlg, ID_ISP_MODE));
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(WriterListTest, PluggingAndUnpluggingWithTheToolUpdatesTheTitle) {
    CFusewrightDlg dlg;
    Watch(dlg);
    dlg.show();
    ASSERT_NE(dlg.DeviceEvents(), nullptr);
    fwtest::TestFolder scratch("writer-list-tool");
    // Runs the emulator's tool as a separate process on the same root folder, then lets the window
    // notice the change. The fake clock is moved on between the check and the delivery, so the
    // delayed notice falls due without real waiting.
    const auto tool = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {fwtest::BinDir() + "/writer-emulator", "--root",
                                         emulatorRoot_.Path()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = fwtest::RunProgram(argv, scratch.Path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        dlg.DeviceEvents()->CheckNow();
        clock_.Advance(300);
        dlg.DeviceEvents()->DeliverDue();
    };
    const std::string disconnected = std::string(kTitle) + " (Disconnect) ";
    EXPECT_EQ(dlg.windowTitle().toStdString(), disconnected);
    tool({"plug", kSerialA});
    EXPECT_EQ(dlg.windowTitle().toStdString(), std::string(kTitle) + " (Connected: 1)");
    EXPECT_EQ(dlg.WriterCount(), 1);
    tool({"plug", kSerialB});
    // A second writer takes the title back to disconnected although the count is 2.
    EXPECT_EQ(dlg.windowTitle().toStdString(), disconnected);
    EXPECT_EQ(dlg.WriterCount(), 2);
    tool({"unplug", kSerialB});
    tool({"unplug", kSerialA});
    EXPECT_EQ(dlg.windowTitle().toStdString(), disconnected);
    EXPECT_EQ(dlg.WriterCount(), 0);
    EXPECT_FALSE(Enabled(dlg, ID_READ_SETTING));
    EXPECT_TRUE(sent_.empty());
}

}  // namespace
