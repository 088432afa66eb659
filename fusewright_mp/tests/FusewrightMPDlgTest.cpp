// The mass-production window's start-up, its writer-list refresh over the writer's states, and
// what the package and its language file change in the window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/ConfigurationFiles.h"
#include "fusewright_mp/FusewrightMPApp.h"
#include "fusewright_mp/MessageTable.h"
#include "fusewright_mp/tests/MPWindowFixture.h"
#include "platform/TempDir.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/Files.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/SealedFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace mptest;
using namespace fusewright_mp;

// Some start-up failures show this text alone, others add a newline and the reason. A comparison
// with the whole text therefore also proves that no reason was added.
constexpr char kLoadFileFail[] = "Load file fail, please check!";

// Adds nothing to MPWindowTest except a suite name for these tests. GoogleTest constructs a new
// fixture object for each test, so setup_, the recorded boxes and the package files start fresh
// every time.
class MPWindow : public MPWindowTest {};

TEST_F(MPWindow, StartUpFailuresEndTheProgram) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    // The third case spoils setup_, which the test's loader reads during start-up; the others
    // spoil files in the package folder. Either way the spoiling has to come before Open().
    const Case cases[] = {
        {"no program INI file", [] { fs::remove(Folder() + "DeviceInfo/Fusewright.ini"); }},
        {"no package configuration", [] { fs::remove(Folder() + "DOWNLOADDATA.hdb"); }},
        {"a body the package does not have", [this] { setup_.bodyName = "ZT999"; }},
        {"a firmware byte changed",
         [] {
             // Flipping the lowest bit changes the file's byte sum by exactly one and keeps its
             // length. WriteHeader() is deliberately absent here: it would record the new sum and
             // make the package consistent again.
             auto bytes = fwtest::ReadBytes(Folder() + "Firmware/ZT100A_Main.bin");
             bytes[10] ^= 0x01;
             fwtest::WriteFile(Folder() + "Firmware/ZT100A_Main.bin", std::string(bytes.begin(), bytes.end()));
         }},
    };
    for (const Case& c : cases) {
        // Reset() restores what the previous case spoiled and empties the recorder, so the
        // one-message comparison below counts this case alone.
        Reset();
        c.spoil();
        auto window = Open();
        ProcessEvents();
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_EQ(window->result(), QDialog::Rejected) << c.what;
        // Fatal, unlike the checks before it, because the next line indexes the first message.
        ASSERT_EQ(ui_.Texts(), std::vector<std::string>{kLoadFileFail}) << c.what;
        EXPECT_EQ(ui_.Messages()[0].caption, "FusewrightMP") << c.what;
    }
}

// A package body whose description cannot be deciphered (this program has no cipher library)
// ends the start-up as any package it cannot load, and the message says why.
TEST_F(MPWindow, APackageBodyThatCannotBeDecipheredSaysWhy) {
    const std::string path = Folder() + "DeviceInfo/ZT100A.dev";
    fwtest::WriteFile(
        path, platform::SealedDataFile(fwtest::ReadFile(path).value_or(""), "HeaderKey-1", "Password-1"));
    auto window = Open();
    ProcessEvents();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(ui_.Texts().size(), 1u);
    // rfind() with start position 0 can match only at the front, so this is a starts-with test. It
    // stops at the opening parenthesis, which leaves the words inside open; the streamed text
    // shows them when the check fails.
    EXPECT_EQ(
        ui_.Texts()[0].rfind(std::string(kLoadFileFail) +
                                 "\nThe description of body ZT100A cannot be read: the cipher library is not "
                                 "loaded (",
                             0),
        0u)
        << ui_.Texts()[0];
}

// A temporary folder that cannot take the package's configuration (here a limit on the size of the
// files this process writes) ends the start-up as any package it cannot load, and the message
// names the folder and the system's error: the package itself is sound.
TEST_F(MPWindow, ATemporaryFolderThatCannotTakeTheConfigurationIsNamed) {
    ASSERT_TRUE(enginetest::WriteZeroConfiguration(Folder() + "DOWNLOADDATA.hdb", kBody, 3, 0, 1, 0x2000));
    // The header holds the byte sum of DOWNLOADDATA.hdb, so it has to be written again whenever
    // that file is replaced.
    WriteHeader();
    std::unique_ptr<CFusewrightMPDlg> window;
    {
        // Only the start-up runs under the limit: the configuration and its header are written
        // before this block. The window is declared outside so that it can still be examined after
        // the block.
        const fwtest::FileSizeLimit limit(0x1000);
        // Open(false) keeps the window's own configuration loader. The test's loader ignores the
        // path it is given and would never touch the file written above.
        window = Open(false);
        ProcessEvents();
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{std::string(kLoadFileFail) + "\nThe temporary folder " +
                                                    platform::PrivateTempDir() +
                                                    " cannot take what the configuration file holds (" +
                                                    std::strerror(EFBIG) + ")."});
}

// A package whose configuration gives 16 MiB or 200 MiB of serial numbers of one byte (zeros,
// deflated to almost nothing) is refused from the configuration's record: the program ends as for
// any package it cannot load, without taking memory on the way.
TEST_F(MPWindow, APackageOfSerialDataBeyondTheBudgetIsRefused) {
    // The shifts give 16 * 1048576 = 16777216 and 200 * 1048576 = 209715200 bytes; the trace tells
    // which size a failure belongs to.
    for (const uint64_t serialBytes : {uint64_t{16} << 20, uint64_t{200} << 20}) {
        SCOPED_TRACE(serialBytes);
        Reset();
        ASSERT_TRUE(enginetest::WriteZeroConfiguration(Folder() + "DOWNLOADDATA.hdb", kBody, 3, serialBytes, 1));
        WriteHeader();
        // Reset() has unplugged the writers, so one is plugged again for each size. Its flash is
        // read before the start-up to have something to compare with afterwards.
        ASSERT_TRUE(Plug("QVMPA0001"));
        const Bytes flash = Flash("QVMPA0001", 0, 512);
        // EXPECT_EXIT runs its statement in a child process, where a failed EXPECT would not count
        // in the parent. The checks are therefore folded into one bool, which ExitWithinMemory()
        // receives through this function.
        const auto open = [&] {
            auto window = Open(false);
            ProcessEvents();
            // Nothing of the refused file is left in the private folder either.
            return !window->isVisible() && ui_.Texts() == std::vector<std::string>{kLoadFileFail} &&
                   Flash("QVMPA0001", 0, 512) == flash && fwtest::PrivateTempEntries().empty();
        };
        EXPECT_EXIT(fwtest::ExitWithinMemory(open, 64), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(MPWindow, ThePackageShowsItsSettings) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    ASSERT_TRUE(window->isVisible());
    // The streamed Texts()[0] is evaluated only when the check fails, and then at least one
    // message exists, so the index is valid.
    EXPECT_TRUE(ui_.Messages().empty()) << ui_.Texts()[0];
    // The cast is unchecked: an ID passed here has to belong to an existing QLabel.
    const auto label = [&](int id) { return static_cast<QLabel*>(window->Control(id))->text().toStdString(); };
    EXPECT_EQ(label(1146), "Top Side Mark: ZT100A");
    EXPECT_EQ(label(1147), "Program File Name: program.bin");
    // The longest text needs 21 bytes: 12 for "Checksum: 0x", 8 hex digits and the terminating
    // zero. The expected sum comes from the window's agent, so this checks the formatting and not
    // the sum itself.
    char sum[32];
    std::snprintf(sum, sizeof sum, "Checksum: 0x%08X", window->Agent()->GetBinFileCheckSum());
    EXPECT_EQ(label(1148), sum);
    for (int id : {1145, 1065, 1142, 1143, 1144, 1151}) {
        EXPECT_FALSE(Enabled(*window, id)) << id;
    }
    EXPECT_TRUE(static_cast<QCheckBox*>(window->Control(1142))->isChecked());
    EXPECT_TRUE(static_cast<QCheckBox*>(window->Control(1143))->isChecked());
    EXPECT_FALSE(static_cast<QCheckBox*>(window->Control(1145))->isChecked());
    EXPECT_EQ(window->AboutAction()->text().toStdString(), "&About Fusewright for Mass Production");
}

TEST_F(MPWindow, RefreshFollowsTheWriterState) {
    // Hub 1 and port 4 differ from each other so that the row's "[Hub 1][Port 4]:" would show if
    // the two were swapped.
    ASSERT_TRUE(Plug("QVMPA0001", 1, 4));
    auto window = Open();
    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Connected: 1)");
    ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
    EXPECT_EQ(window->WriterList().ItemAt(0).port, "[Hub 1][Port 4]:");
    EXPECT_EQ(window->WriterList().ItemAt(0).status, "Ready! --> SN: QVMPA0001");
    EXPECT_TRUE(Enabled(*window, kIdSetting));
    EXPECT_TRUE(Enabled(*window, kIdExport));
    EXPECT_FALSE(Enabled(*window, kIdReadSetting)) << "a package without a password";
    EXPECT_TRUE(Enabled(*window, kIdCancel));

    // One flag serves both the setting and the export button, which are expected to change
    // together in each of these states.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string title;
        int rows;
        bool setting;
    };
    // The cases form a chain, each starting from the state the one before it left, so they cannot
    // be reordered or run singly. For example, "PowerKey" first clears the ISP mode set above it,
    // and "a second writer" first clears PowerKey; with two writers plugged the title is
    // "(Disconnect)" and the list is empty.
    const Case cases[] = {
        {"unplugged", [this] { Writers().Unplug("QVMPA0001"); }, std::string(kTitle) + " (Disconnect)", 0, false},
        {"plugged back", [this] { Plug("QVMPA0001", 1, 4); }, std::string(kTitle) + " (Connected: 1)", 1, true},
        {"ISP mode", [this] { Writers().SetMode("QVMPA0001", emulator::kModeIsp, true); },
         std::string(kTitle) + " (Connected: 1 ISP Mode)", 1, false},
        {"PowerKey",
         [this] {
             Writers().SetMode("QVMPA0001", emulator::kModeIsp, false);
             Writers().SetMode("QVMPA0001", emulator::kModePowerKey, true);
         },
         std::string(kTitle) + " (PowerKey)", 1, false},
        {"a second writer",
         [this] {
             Writers().SetMode("QVMPA0001", emulator::kModePowerKey, false);
             Plug("QVMPB0002", 2, 1);
         },
         std::string(kTitle) + " (Disconnect)", 0, false},
        {"one writer again", [this] { Writers().Unplug("QVMPB0002"); }, std::string(kTitle) + " (Connected: 1)", 1,
         true},
    };
    for (const Case& c : cases) {
        c.change();
        // Every change is reported as an arrival, even an unplugging. The expected title and rows
        // can then come only from the state the writers are in, not from the kind of event.
        window->OnDeviceChangedMsg(platform::qt::kDeviceArrival);
        EXPECT_EQ(Title(*window), c.title) << c.what;
        EXPECT_EQ(window->WriterList().topLevelItemCount(), c.rows) << c.what;
        EXPECT_EQ(Enabled(*window, kIdSetting), c.setting) << c.what;
        EXPECT_EQ(Enabled(*window, kIdExport), c.setting) << c.what;
    }
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(MPWindow, TheWriterRowIsReadableAtTheDefaultSize) {
    const std::string serial = "QVMP0123456789AB";
    ASSERT_TRUE(Plug(serial, 1, 2));
    auto window = Open();
    ASSERT_TRUE(window->isVisible());
    CDeviceListCtrl& list = window->WriterList();
    ASSERT_EQ(list.topLevelItemCount(), 1);
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont), list.viewport());
    // Paints the window, then checks the row's geometry for one status text: no scroll bar, the
    // row's full height in view, the status neither cut nor elided, the port label wide enough,
    // and the progress bar with its text inside the viewport.
    const auto expectWhole = [&](const std::string& what) {
        window->grab();  // the row is painted offscreen
        const QRect viewport = list.viewport()->rect();
        const CDeviceListCtrl::RowLayout row = list.ItemLayout(0);
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible()) << what;
        // A rectangle one pixel wide tests the vertical extent only, so the row's width cannot
        // affect this check.
        EXPECT_TRUE(viewport.contains(QRect(0, row.row.top(), 1, row.row.height())))
            << what << " row not whole";
        EXPECT_EQ(row.status.toStdString(), what);
        EXPECT_TRUE(viewport.contains(row.statusText))
            << what << ": " << row.statusText.right() << " past " << viewport.right();
        EXPECT_FALSE(row.elided) << what;
        EXPECT_LE(metrics.horizontalAdvance(row.port), row.label.width()) << what;
        // The bar is laid out from the same progress values that the UpdateRowStatus() calls below
        // pass in.
        const auto bar = CDeviceListCtrl::LayoutProgressBar(row.column1, {100, 37, 0, 0});
        EXPECT_TRUE(viewport.contains(bar.frame) && viewport.contains(bar.textRect)) << what;
    };
    expectWhole("Ready! --> SN: " + serial);
    std::vector<std::string> texts;
    // Entry 4 is the one text here with a number to fill in; seven digits make it a wide case.
    // Entry 26 is added after the loop with a 16-character name for the same reason.
    for (int entry = 0; entry <= 8; ++entry) {
        texts.push_back(entry == 4 ? FormatText(std::string(CMessageTable::BuiltIn(4)), 1234567)
                                   : std::string(CMessageTable::BuiltIn(entry)));
    }
    texts.push_back(FormatText(std::string(CMessageTable::BuiltIn(26)), "QV-BODY-NAME-016"));
    for (const std::string& text : texts) {
        // UpdateRowStatus() finds the row by the writer's serial, so it has to be the serial
        // plugged above.
        list.UpdateRowStatus(serial, {100, 37, 0, 0}, text, kColorGreen);
        expectWhole(text);
    }

    // A longer text is elided, the whole text in the row's tooltip.
    const std::string upgrade(CMessageTable::BuiltIn(21));
    list.UpdateRowStatus(serial, {100, 100, 0, 0}, upgrade, kColorRed);
    CDeviceListCtrl::RowLayout row = list.ItemLayout(0);
    EXPECT_TRUE(row.elided);
    EXPECT_LE(metrics.horizontalAdvance(row.shownStatus), row.column2.width());
    EXPECT_EQ(list.ToolTipAt(row.column2.center()).toStdString(), upgrade);
    // A short text has to take the tooltip away again. The point asked about comes from the layout
    // read before this update, which still serves because only the text changes, not the columns.
    list.UpdateRowStatus(serial, {100, 100, 0, 0}, texts[0], kColorGreen);
    EXPECT_TRUE(list.ToolTipAt(row.column2.center()).isEmpty());

    // A narrower window scrolls the row: the list grows by the scroll bar, so the row stays whole,
    // and the row is drawn where the scroll puts it.
    window->resize(320, window->height());
    ProcessEvents();
    QScrollBar* bar = list.horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The expected height is the row, the frame above and below, and the scroll bar. With a row of
    // 40, a frame of 1 and a bar of 14, the list would be 40 + 2 + 14 = 56 high.
    EXPECT_EQ(list.height(), list.RowHeight() + 2 * list.frameWidth() + bar->sizeHint().height());
    EXPECT_GE(list.viewport()->height(), list.RowHeight());
    bar->setValue(bar->maximum());
    ProcessEvents();
    row = list.ItemLayout(0);
    // Scrolled fully to the right, the row starts as many pixels left of the viewport as the bar's
    // maximum: a maximum of 80 puts its left edge at -80. Its second column then ends exactly at
    // the viewport's right edge.
    EXPECT_EQ(row.row.left(), -bar->maximum());
    EXPECT_EQ(row.column2.right(), list.viewport()->rect().right());
    window->grab();
}

TEST_F(MPWindow, CalibrationAndWriterIdWarnOncePerEpisode) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    // Has to follow Plug(), which marks the writer as calibrated.
    ASSERT_TRUE(Writers().SetCalibration("QVMPA0001", false));
    auto window = Open();
    EXPECT_FALSE(Enabled(*window, kIdSetting));
    EXPECT_FALSE(window->WriterReady());
    // Open() has already refreshed once and warned. Three more refreshes with the writer unchanged
    // must add nothing, so one message is expected in total.
    for (int i = 0; i < 3; ++i) {
        window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
    }
    EXPECT_EQ(ui_.Texts(),
              std::vector<std::string>{"Fusewright device is not calibrated, please contact with Quorvane!"});
    EXPECT_FALSE(Enabled(*window, kIdSetting));
    // The first window is destroyed before Reset() unplugs its writer and lays the package out
    // again under it.
    window.reset();

    // A package bound to another writer ID.
    Reset();
    ASSERT_TRUE(Plug("QVMPA0001"));
    // Set between Reset() and Open(): Reset() replaces setup_ with a default one, and the loader
    // reads it during start-up.
    setup_.oldWriterId = "LINE-7";
    window = Open();
    EXPECT_FALSE(Enabled(*window, kIdSetting));
    for (int i = 0; i < 2; ++i) {
        window->OnDeviceChangedMsg(platform::qt::kDeviceArrival);
    }
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"Writer ID are mismatch, please check!"});
    EXPECT_EQ(ui_.Messages()[0].caption, "Error");
    // A new episode after the writer was gone.
    Writers().Unplug("QVMPA0001");
    // The refresh without a writer ends the episode. The one after plugging it back starts
    // another, so the total is two: one box from Open() and one from here.
    window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
    Plug("QVMPA0001");
    window->OnDeviceChangedMsg(platform::qt::kDeviceArrival);
    EXPECT_EQ(ui_.Messages().size(), 2u);
    EXPECT_FALSE(Enabled(*window, kIdSetting));
}

TEST_F(MPWindow, TenthRightClickSavesTheImage) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    QWidget* target = window->Control(1146);
    // The eleventh click shows that the " D" added by the tenth stays and is not added twice.
    for (int i = 1; i <= 11; ++i) {
        // A release alone counts as a click; no press is sent. sendEvent() delivers at once and
        // does not take ownership, so the event can live on the stack and the title can be read on
        // the next line.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        const std::string expected = std::string(kTitle) + " (Connected: 1)" + (i >= 10 ? " D" : "");
        EXPECT_EQ(Title(*window), expected) << i;
    }
    EXPECT_EQ(window->Agent()->GetDebugSaveFileStatus(), 1);
    EXPECT_EQ(window->RightClickCount(), 11);
}

TEST_F(MPWindow, LanguageFileReplacesTextsWithTheirSpecifiers) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    // In these rows the number before the text names what it replaces, written in decimal or hex.
    // "Writers: %d" is taken and shows "Writers: 1" for one writer. "Gone %s" and "File %d" carry
    // specifiers that the built-in texts do not have, so "Disconnect" and the program file name
    // stay.
    fwtest::WriteFile(Folder() + "DeviceInfo/Language.ini",
                      "[0x0409]\nCOUNT=5\n"
                      "00000=1,1149,\"Program!\"\n"
                      "00001=2,0xB,\"Writers: %d\"\n"
                      "00002=2,12,\"Gone %s\"\n"
                      "00003=1,1146,\"Mark %s\"\n"
                      "00004=1,1147,\"File %d\"\n");
    auto window = Open();
    EXPECT_EQ(static_cast<QPushButton*>(window->Control(kIdSetting))->text().toStdString(), "Program!");
    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Writers: 1)");
    EXPECT_EQ(static_cast<QLabel*>(window->Control(1146))->text().toStdString(), "Mark ZT100A");
    // A format with other specifiers is refused; the built-in text stays.
    EXPECT_EQ(static_cast<QLabel*>(window->Control(1147))->text().toStdString(), "Program File Name: program.bin");
    Writers().Unplug("QVMPA0001");
    window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Disconnect)");
}

TEST_F(MPWindow, LogoFromThePackage) {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(200, 10, 10));
    ASSERT_TRUE(icon.save(QString::fromStdString(Folder() + "logo.ico"), "ICO"));
    ASSERT_TRUE(icon.save(QString::fromStdString(Folder() + "logo.gif"), "PNG"));  // named gif: not shown
    struct Case {
        const char* name;
        bool shown;
    };
    // The name reaches the window through setup_ and the loader, so each name needs a window of
    // its own, destroyed at the end of its turn.
    for (const Case c : {Case{"logo.ico", true}, Case{"logo.gif", false}, Case{"../logo.ico", false}}) {
        setup_.logoName = c.name;
        auto window = Open();
        auto* logo = static_cast<QLabel*>(window->Control(kIdLogo));
        EXPECT_EQ(!logo->pixmap().isNull(), c.shown) << c.name;
        if (c.shown) {
            // The 32 x 32 icon has to be enlarged to 100 x 100, the size of the label.
            EXPECT_EQ(logo->size(), QSize(100, 100));
            EXPECT_EQ(logo->pixmap().size(), QSize(100, 100));
            EXPECT_FALSE(window->windowIcon().isNull());
        }
        // The loader gave the agent this name during start-up, yet the agent must hold none
        // afterwards, whether or not the logo was shown.
        EXPECT_EQ(window->Agent()->GetFusewrightMPLogoFileName(), "") << c.name;
    }
}

TEST_F(MPWindow, AboutBoxTexts) {
    auto window = Open();
    std::vector<std::string> seen;
    // Replaces the runner from OpenWindow(), which answers 1 without looking at the dialog. This
    // one notes the title and the two texts first. It holds seen by reference, so seen has to be
    // alive when the action is triggered.
    window->SetModalRunner([&seen](QDialog& dialog) {
        seen.push_back(dialog.windowTitle().toStdString());
        // Each ID is looked up as a label first and then as a button. One that is neither adds
        // nothing, and the size check below then fails.
        for (const char* id : {"id1152", "id1151"}) {
            if (auto* label = dialog.findChild<QLabel*>(id)) {
                seen.push_back(label->text().toStdString());
            } else if (auto* button = dialog.findChild<QPushButton*>(id)) {
                seen.push_back(button->text().toStdString());
            }
        }
        return 1;
    });
    window->AboutAction()->trigger();
    // Title, version label and button make three. The check is fatal because the lines below index
    // all of them.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "&About Fusewright for Mass Production");
    EXPECT_EQ(seen[1].rfind("Tool Version: ", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2], "Cancel");
}

TEST_F(MPWindow, PowerExtenderBoardIsChecked) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    std::string body = *fwtest::ReadFile(Folder() + "DeviceInfo/ZT100A.dev");
    // The 17 characters replaced are the section line with its newline: 16 for "[FusewrightInfo]"
    // and 1 for the break. The new key thus becomes the first in its section. If the section were
    // absent, find() would give npos and replace() would throw, so the test could not pass by
    // accident.
    body.replace(body.find("[FusewrightInfo]\n"), 17, "[FusewrightInfo]\nScribe2SupportType1=0x2\n");
    fwtest::WriteFile(Folder() + "DeviceInfo/ZT100A.dev", body);
    // The body file is one of those summed in the header, so its new sum has to be recorded or the
    // package would no longer match.
    WriteHeader();
    ASSERT_TRUE(Writers().SetModel("QVMPA0001", 0x20));  // a writer without the extender board
    auto window = Open();
    // The button is still enabled: a missing board is reported on the click and not during
    // start-up. The message list may be empty here, hence the test before indexing it.
    ASSERT_TRUE(Enabled(*window, kIdSetting)) << (ui_.Texts().empty() ? "" : ui_.Texts()[0]);
    Click(*window, kIdSetting);
    // The refusal has to come before a worker is started.
    EXPECT_FALSE(window->WorkerRunning());
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"The power extender board not found, please check!"});
    EXPECT_EQ(ui_.Messages()[0].caption, "Hardware fail");
}

// A plain TEST, since no package, writer or window is needed; the recorder is installed by hand
// instead of by the fixture.
TEST(MPApp, SecondCopyIsRefusedWithItsOwnText) {
    mptest::HookedUi ui;
    platform::ScopedUiService use(ui);
    // Copies of a program whose name only this test's children carry: one copy alone is no
    // second one.
    const fwtest::UniquelyNamedSleeper program;
    {
        // The inner block ends the life of the single copy before two more are started, so each
        // call is checked against a known number of copies.
        const fwtest::RunningCopies first(program.Argv(), 1);
        ASSERT_TRUE(first.Started());
        EXPECT_FALSE(CFusewrightMPApp::ReportAnotherInstance(program.Name()))
            << "only this program's copies count";
        EXPECT_TRUE(ui.Messages().empty());
    }
    // Two running copies of a program: the second is told in the program's own words.
    const fwtest::RunningCopies copies(program.Argv(), 2);
    ASSERT_TRUE(copies.Started());
    EXPECT_TRUE(CFusewrightMPApp::ReportAnotherInstance(program.Name()));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{kAnotherInstanceText});
}

}  // namespace
