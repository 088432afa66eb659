// The main window's tool commands: the option tools and the serial-number generator, the help
// documents and their list, the online updater, and the debug dialog with the writer ID in the
// emulator's flash, the firmware list, the application-area text and the HDB version list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "fusewright/controls/ListCtrl_Category_Groups.h"
#include "fusewright/dialogs/FusewrightDebugModeDlg.h"
#include "fusewright/dialogs/FusewrightFirmwareInfoDlg.h"
#include "fusewright/testing/AppAreaFixture.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightDocumentListDlg.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"
#include "platform/TempDir.h"
#include "platform/qt/QtLauncher.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/testing/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using namespace fusewright;

// The mode is set by chmod after writing, because the umask would take bits from a mode given at
// creation; 0777 could then end as 0755. A failed ASSERT here leaves only this helper, not the
// test that called it.
void MakeProgram(const std::string& path, mode_t mode = 0755, const std::string& content = "#!/bin/true\n") {
    fs::create_directories(fs::path(path).parent_path());
    fwtest::WriteFile(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Finds the button by its object name, "id" and the number, at any depth below the dialog. The
// click runs the button's handler before it returns, nested boxes included, so callers can check
// messages and files on the next line. A missing button fails the test but returns only from this
// helper.
void Click(QWidget* dialog, int id) {
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// A launcher whose programs never start and whose documents nothing opens.
class RefusingLauncher final : public platform::Launcher {
public:
    bool OpenDocument(const std::string&) override { return false; }
    // Gives the reason in the form "path: Permission denied", without a closing period. The
    // window's message adds that period, as the expected text in WhatNothingOpensIsNamed shows.
    bool StartProgram(const std::vector<std::string>& argv, const std::string&, std::string* error) override {
        if (error != nullptr) {
            *error = argv[0] + ": Permission denied";
        }
        return false;
    }
};

class ToolCommands : public fwtests::WindowTest {
protected:
    // The generator's menu item, enabled as a body that takes serial numbers leaves it.
    static void ChooseGenerator(CFusewrightDlg& dlg) {
        // Triggering a disabled action does nothing in Qt, so without this line the tests would
        // see no start and no message.
        dlg.Action(ID_SERIAL_NUMBER_GENERATOR)->setEnabled(true);
        dlg.Action(ID_SERIAL_NUMBER_GENERATOR)->trigger();
    }

    // The recorder is declared before the scope that installs it, so it is still there when that
    // scope ends. A test may put another ScopedLauncher on top for a while; what is started after
    // that goes to this recorder again.
    platform::RecordingLauncher launcher_;
    platform::ScopedLauncher useLauncher_{launcher_};
};

// Each tool starts from its folder in the main program's current folder (an empty working
// folder): a copy it names without a folder never goes into the installation for that.
TEST_F(ToolCommands, OptionToolsStartFromTheirFoldersAndAMissingOneIsNamed) {
    CFusewrightDlg dlg;
    dlg.show();
    const std::string folder = fwtests::ProgramFolder();
    struct Case {
        int id;
        const char* path;
    };
    // The folder and program names follow no common pattern: ZT100 has the folder ZT100_Option,
    // ZT500 has ZT500_OptionTool, and ZT600 has no underscore. Each path is therefore written out
    // in full rather than built from the name.
    const Case cases[] = {
        {ID_ZT100_OTP, "ZT100_Option/ZT100_OptionTool"},
        {ID_ZT500_OTP, "ZT500_OptionTool/ZT500_OptionTool"},
        {ID_ZT200_OTP, "ZT200_OptionTool/ZT200_OptionTool"},
        {ID_ZT300_OTP, "ZT300_OptionTool/ZT300_OptionTool"},
        {ID_ZT400_OTP, "ZT400_OptionTool/ZT400_OptionTool"},
        {ID_ZT600_OTP, "ZT600Option/ZT600OptionSetting"},
    };
    for (const Case& c : cases) {
        MakeProgram(folder + c.path);
        dlg.OnMenuBtnOptionTool(c.id);
        // back() on an empty vector is undefined, so a tool that did not start has to end the test
        // here.
        ASSERT_FALSE(launcher_.Starts().empty()) << c.path;
        const platform::RecordingLauncher::Start start = launcher_.Starts().back();
        EXPECT_EQ(start.argv, std::vector<std::string>{folder + c.path});
        EXPECT_EQ(start.workingFolder, "") << c.path;
    }
    EXPECT_EQ(launcher_.Starts().size(), 6u);
    EXPECT_TRUE(ui_.Messages().empty());

    // With its file gone the tool must not reach the launcher: the count stays at 6, and the one
    // message holds the full path that was looked for.
    fs::remove(folder + "ZT600Option/ZT600OptionSetting");
    dlg.OnMenuBtnOptionTool(ID_ZT600_OTP);
    EXPECT_EQ(launcher_.Starts().size(), 6u);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].text.find(folder + "ZT600Option/ZT600OptionSetting"), std::string::npos);
}

// The installation's generator starts from its path alone; of what else the INI file may name, only
// a file the system runs by itself starts, and the rest opens as a document.
TEST_F(ToolCommands, TheGeneratorItemStartsTheGeneratorBesideTheProgram) {
    CFusewrightDlg dlg;
    dlg.show();
    const std::string generator = fwtests::ProgramFolder() + "Serialforge";
    // The agent's path points to the generator in the program folder before any test code sets it.
    // Only then does the first start below check the default and not a path given here.
    ASSERT_EQ(std::string(dlg.Agent()->GetSerialNumberTemplateFilePath()), generator);
    ChooseGenerator(dlg);
    ASSERT_EQ(launcher_.Starts().size(), 1u);
    EXPECT_EQ(launcher_.Starts()[0].argv, std::vector<std::string>{generator});
    EXPECT_EQ(launcher_.Starts()[0].workingFolder, "");
    EXPECT_TRUE(launcher_.Documents().empty());
    EXPECT_TRUE(ui_.Messages().empty());

    fwtest::TestFolder place("named");
    struct Case {
        const char* name;
        mode_t mode;
        const char* content;
        bool program;
    };
    // A file starts as a program only if it has both an execute bit and content that the system
    // can run. The PDF has the bit but not the content, and generate.sh has the "#!" line but not
    // the bit, so both open as documents.
    const Case cases[] = {
        {"generate", 0755, "#!/bin/sh\nexit 0\n", true},
        {"guide.pdf", 0755, "%PDF-1.4\n", false},  // a document with an execute bit
        {"generate.sh", 0644, "#!/bin/sh\nexit 0\n", false},
        {"SN_Template.csv", 0644, "32\n1E0\n0\n10\n1001\n", false},
    };
    for (const Case& c : cases) {
        const std::string path = place / c.name;
        MakeProgram(path, c.mode, c.content);
        dlg.Agent()->SetSerialNumberTemplateFilePath(C_CLString(path));
        // The recorder keeps its entries across the cases, so each case compares with the counts
        // taken just before its click. Exactly one of the two lists may grow, by one.
        const size_t starts = launcher_.Starts().size();
        const size_t documents = launcher_.Documents().size();
        ChooseGenerator(dlg);
        if (c.program) {
            ASSERT_EQ(launcher_.Starts().size(), starts + 1) << c.name;
            EXPECT_EQ(launcher_.Starts().back().argv, std::vector<std::string>{path});
            EXPECT_EQ(launcher_.Documents().size(), documents) << c.name;
        } else {
            EXPECT_EQ(launcher_.Starts().size(), starts) << c.name;
            ASSERT_EQ(launcher_.Documents().size(), documents + 1) << c.name;
            EXPECT_EQ(launcher_.Documents().back(), path);
        }
    }
    EXPECT_TRUE(ui_.Messages().empty());

    // A path with no file behind it is neither started nor opened. The message is a fixed text
    // with an error code and does not name the path, unlike the messages for files that exist but
    // can't be opened.
    dlg.Agent()->SetSerialNumberTemplateFilePath(C_CLString(place / "Gone"));
    const size_t starts = launcher_.Starts().size();
    ChooseGenerator(dlg);
    EXPECT_EQ(launcher_.Starts().size(), starts);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Fail to open serial number template file.\nError code: 0xA0000122");
}

// A generator that does not start, a file nothing opens and a help document nothing opens: each is
// named in a message.
TEST_F(ToolCommands, WhatNothingOpensIsNamed) {
    const std::string folder = fwtests::ProgramFolder();
    fs::create_directories(folder + "Docs");
    fwtest::WriteFile(folder + "Docs/guide_en.pdf", "guide");
    // The INI file holds the path relative to the program folder; the message expected below shows
    // it joined to that folder.
    platform::WritePrivateProfileString("FILE", "USER_GUIDE_EN", "Docs/guide_en.pdf", ini_.c_str());
    fwtest::TestFolder place("unopened");
    const std::string list = place / "SN_Template.csv";
    fwtest::WriteFile(list, "32\n");

    RefusingLauncher refusing;
    // Takes the place of the fixture's recorder for the rest of this test. The launcher, its scope
    // and the window are declared in this order so that the window goes first and the launcher
    // last.
    const platform::ScopedLauncher useRefusing(refusing);
    CFusewrightDlg dlg;
    dlg.show();
    struct Case {
        std::string generatorPath;  // empty: the help document
        std::string text;
    };
    // The first text is built from two parts: the window's sentence with the path, then the error
    // text the launcher returned. The CSV file is no program, so it goes to OpenDocument, which
    // reports no reason, and the message has only the path.
    const Case cases[] = {
        {folder + "Serialforge", "The program \"" + folder +
                                     "Serialforge\" can't be started, please check.\n" + folder +
                                     "Serialforge: Permission denied."},
        {list, "No program on this system can open \"" + list + "\", please check."},
        {"", "No program on this system can open \"" + folder + "Docs/guide_en.pdf\", please check."},
    };
    for (const Case& c : cases) {
        // Each case expects exactly one message, so those of the case before have to go first.
        ui_.Clear();
        if (c.generatorPath.empty()) {
            dlg.Action(ID_USER_GUIDE_EN)->trigger();
        } else {
            dlg.Agent()->SetSerialNumberTemplateFilePath(C_CLString(c.generatorPath));
            ChooseGenerator(dlg);
        }
        ASSERT_EQ(ui_.Messages().size(), 1u) << c.text;
        EXPECT_EQ(ui_.Messages()[0].text, c.text);
        EXPECT_EQ(ui_.Messages()[0].caption, "Fusewright");
    }

    // The same document from the document list.
    ui_.Clear();
    // The runner stands in for the wait on a user: the window hands it the dialog, and its return
    // value is taken as the dialog's result. It uses EXPECT with its own null check because ASSERT
    // can't be used in a function that returns a value.
    dlg.SetModalRunner([](QDialog& dialog) {
        auto* documents = dynamic_cast<CFusewrightDocumentListDlg*>(&dialog);
        EXPECT_NE(documents, nullptr);
        if (documents != nullptr) {
            documents->show();
            documents->Tree()->setCurrentItem(documents->Tree()->topLevelItem(0));
            documents->Tree()->OnDblClick();
        }
        return 1;
    });
    dlg.Action(ID_DOCUMENT)->trigger();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    // The list gives the same text as the menu item did, so the user sees one message for the same
    // document whichever way it was chosen.
    EXPECT_EQ(ui_.Messages()[0].text, cases[2].text);
}

// Through the launcher the program installs: the generator runs from its path as its whole argument
// vector, no shell (which would split this name at its blank and its ';'), in the program's current
// folder. A stand-in tells through a fifo what it was given; the reader waits until it writes.
TEST_F(ToolCommands, TheInstalledLauncherRunsTheGeneratorFromItsPathAlone) {
    fwtest::TestFolder place("started");
    const std::string fifo = place / "report";
    // The fifo has to exist before the generator runs. Otherwise the script's redirection would
    // create an ordinary file at that path, and the reader could find it empty or half written.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string generator = place / "Serial forge;false";
    // The script writes three lines: the path it was run by, the number of its arguments and its
    // working folder with links resolved. The fifo's path stands in single quotes so that the
    // shell in the script takes it as one word.
    MakeProgram(generator, 0755, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$(pwd -P)\" >'" + fifo + "'\n");

    platform::qt::QtLauncher installed;
    const platform::ScopedLauncher useInstalled(installed);
    CFusewrightDlg dlg;
    dlg.show();
    dlg.Agent()->SetSerialNumberTemplateFilePath(C_CLString(generator));
    ChooseGenerator(dlg);
    EXPECT_TRUE(ui_.Messages().empty());
    // A name passed through a shell would be cut at the blank, giving another first line or no
    // start at all. The 0 shows that no argument follows the path, and the last line that the
    // child inherited the current folder.
    const std::string expected = generator + "\n0\n" + fs::current_path().string() + "\n";
    // Opening a fifo for reading blocks until a writer opens it, so a generator that never started
    // would hang the test. AnswersWithin sets the limit to that wait.
    EXPECT_TRUE(fwtest::AnswersWithin(60, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        std::string report;
        char buffer[512];
        // The script's output may arrive in several pieces, so the loop reads until the writer has
        // closed its end and read returns 0. If the open failed, the loop is skipped and the
        // report stays empty.
        for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            report.append(buffer, static_cast<size_t>(got));
        }
        EXPECT_EQ(report, expected);
        // The order matters: close is called only on a descriptor that was opened, and it is
        // called before the comparison, so a wrong report does not leave the descriptor open.
        return fd >= 0 && ::close(fd) == 0 && report == expected;
    }));
}

TEST_F(ToolCommands, HelpItemsAndTheDocumentListOpenOnlyDocumentsThatExist) {
    const std::string folder = fwtests::ProgramFolder();
    fs::create_directories(folder + "Docs");
    fwtest::WriteFile(folder + "Docs/guide_en.pdf", "guide");
    fwtest::WriteFile(folder + "Docs/checklist.pdf", "list");
    // This value uses a backslash and the next one a slash. Both must lead to the same form of
    // path, since the launcher is expected to get "Docs/guide_en.pdf" below the program folder.
    platform::WritePrivateProfileString("FILE", "USER_GUIDE_EN", "Docs\\guide_en.pdf", ini_.c_str());
    platform::WritePrivateProfileString("FILE", "WRITER_CHECK_LIST", "Docs/checklist.pdf", ini_.c_str());
    // Named in the INI file but not on disk. It has to look the same as a document with no entry
    // at all: a disabled menu item and a grey line in the list.
    platform::WritePrivateProfileString("FILE", "TROUBLESHOOTING_GUIDE_TC", "Docs/missing.pdf", ini_.c_str());

    CFusewrightDlg dlg;
    std::vector<std::string> texts;
    std::vector<bool> grey;
    std::vector<uint32_t> data;
    dlg.SetModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<CFusewrightDocumentListDlg*>(&dialog);
        EXPECT_NE(list, nullptr);
        if (list == nullptr) {
            return 0;
        }
        list->show();
        MyNewTreeCtrl* tree = list->Tree();
        // The vectors belong to the test and are filled anew at each opening. Without clearing
        // them the second pass would compare twenty items instead of ten.
        texts.clear();
        grey.clear();
        data.clear();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            texts.push_back(item->text(0).toStdString());
            grey.push_back(item->foreground(0).color() == QColor(190, 190, 190));
            // GetSelectedObject follows the tree's current item, so the item has to be made
            // current before its value is read.
            tree->setCurrentItem(item);
            data.push_back(tree->GetSelectedObject()->GetValue1());
        }
        // One click on the guide selects it and opens nothing; a double click opens it; a double
        // click on a missing document does nothing.
        const QRect guide = tree->visualItemRect(tree->topLevelItem(0));
        const size_t opened = launcher_.Documents().size();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, guide.center());
        EXPECT_EQ(launcher_.Documents().size(), opened);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, guide.center());
        // Item 4 is the Traditional Chinese trouble shooting guide, the one whose file is missing.
        // A double click on it must add neither a document nor a message.
        tree->setCurrentItem(tree->topLevelItem(4));
        tree->OnDblClick();
        return 1;
    });
    dlg.show();
    for (int id : {ID_USER_GUIDE_EN, ID_WRITER_CHECK_LIST}) {
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    }
    for (int id : {ID_USER_GUIDE_TC, ID_TROUBLESHOOTING_TC, ID_AUTO_LOADER_SC}) {
        EXPECT_FALSE(Enabled(dlg, id)) << id;
        dlg.OnMenuBtnOpenDocument(id);  // inert even when called
    }
    EXPECT_TRUE(launcher_.Documents().empty());
    dlg.Action(ID_WRITER_CHECK_LIST)->trigger();
    EXPECT_EQ(launcher_.Documents(), std::vector<std::string>{folder + "Docs/checklist.pdf"});

    // The list, twice: the same ten items each time.
    for (int opening = 0; opening < 2; ++opening) {
        dlg.Action(ID_DOCUMENT)->trigger();
        EXPECT_EQ(
            texts,
            (std::vector<std::string>{
                "User Guide (English)", "User Guide (Traditional Chinese)", "User Guide (Simplified Chinese)",
                "Trouble Shooting Guide (English)", "Trouble Shooting Guide (Traditional Chinese)",
                "Trouble Shooting Guide (Simplified Chinese)", "Notice for Auto Loader (English)",
                "Notice for Auto Loader (Traditional Chinese)", "Notice for Auto Loader (Simplified Chinese)",
                "Writer Check List"}));
        // Only the first and the last item have a file behind them; the other eight are grey,
        // whether their entry is missing or their file is.
        EXPECT_EQ(grey, (std::vector<bool>{false, true, true, true, true, true, true, true, true, false}));
        ASSERT_EQ(data.size(), 10u);
        // The top byte counts the kind and the next byte the entry, both from one. Item 5 is the
        // third language of the second kind, hence 0x02030000, and the check list is the first
        // entry of the fourth kind, hence 0x04010000.
        EXPECT_EQ(data[0], 0x01010000u);
        EXPECT_EQ(data[5], 0x02030000u);
        EXPECT_EQ(data[9], 0x04010000u);
    }
    // One check list from the menu, then one guide for each of the two openings. The single clicks
    // and the double clicks on the missing guide left no trace.
    EXPECT_EQ(launcher_.Documents(),
              (std::vector<std::string>{folder + "Docs/checklist.pdf", folder + "Docs/guide_en.pdf",
                                        folder + "Docs/guide_en.pdf"}));
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST(DocumentTable, RefusesWhatItHasNoRoomFor) {
    tagDocumentTable table;
    // Repeated calls with the same kind name fill one kind, so after this loop the table holds a
    // single kind with all its entries taken.
    for (uint32_t i = 0; i < tagDocumentKind::kMostEntries; ++i) {
        EXPECT_TRUE(table.AddDocument("Guide", "Guide", "L", "Language", "/p" + std::to_string(i)));
    }
    EXPECT_FALSE(table.AddDocument("Guide", "Guide", "L", "Language", "/one-too-many"));
    // Starts at 1 because "Guide" already uses the first place among the kinds.
    for (uint32_t i = 1; i < tagDocumentTable::kMostKinds; ++i) {
        EXPECT_TRUE(table.AddDocument("Kind " + std::to_string(i), "K", "L", "", "/k"));
    }
    EXPECT_FALSE(table.AddDocument("Kind 16", "K", "L", "", "/k"));
    // A refused kind must not raise the count, or code that walks the kinds by this number would
    // run past the end of the array.
    EXPECT_EQ(table.KindCount, tagDocumentTable::kMostKinds);
    EXPECT_EQ(table.PathOf(tagDocumentTable::ItemData(0, 15)), "/p15");
    // These values point at nothing: no kind and no entry, an entry past the last, a kind past the
    // last, and an entry without a kind. Because both parts count from one, 0 can stand for no
    // document, and looking any of them up gives an empty path.
    for (const uint32_t data :
         {0u, tagDocumentTable::ItemData(0, 16), tagDocumentTable::ItemData(16, 0), 0x00010000u}) {
        EXPECT_EQ(table.PathOf(data), "") << std::hex << data;
    }
}

TEST(DocumentTable, EntryAndKindHelpers) {
    tagDocumentTable table;
    EXPECT_TRUE(table.SetDocumentKind(0, "Guide", "The guide"));
    EXPECT_FALSE(table.SetDocumentKind(tagDocumentTable::kMostKinds, "Beyond", "Beyond"));
    // SetDocumentKind fills a slot, and the test sets the number of kinds itself. With the count
    // at 1, AddDocument below looks at this slot and finds "Guide" there.
    table.KindCount = 1;
    EXPECT_TRUE(table.AddDocumentEntry(0, "EN", "English", "/en"));
    EXPECT_TRUE(table.AddDocumentEntry(0, "CHT", "Traditional Chinese", "/tc"));
    EXPECT_FALSE(table.AddDocumentEntry(tagDocumentTable::kMostKinds, "EN", "English", "/x"));
    // AddDocument finds the kind by its name and appends behind the entries there.
    EXPECT_TRUE(table.AddDocument("Guide", "ignored", "CHS", "Simplified Chinese", "/sc"));
    // The kind already exists, so the label passed to AddDocument is dropped and the first one
    // stays. The new entry gets index 2, behind the two that were added directly.
    EXPECT_EQ(table.Kinds[0].Label, "The guide");
    EXPECT_EQ(table.PathOf(tagDocumentTable::ItemData(0, 2)), "/sc");

    // Resetting empties the entry in place. The count stays 3 and the later entries keep their
    // index, so item data that a tree already holds still leads to the right document.
    table.ResetDocumentEntry(0, 1);
    EXPECT_EQ(table.Kinds[0].EntryCount, 3u);
    EXPECT_EQ(table.PathOf(tagDocumentTable::ItemData(0, 1)), "");
    EXPECT_EQ(table.Kinds[0].Entries[1].LanguageCode, "");
    EXPECT_EQ(table.PathOf(tagDocumentTable::ItemData(0, 0)), "/en");
    table.ResetDocumentEntry(0, tagDocumentKind::kMostEntries);  // beyond the kind: nothing
    table.ResetDocumentEntry(tagDocumentTable::kMostKinds, 0);
    EXPECT_EQ(table.PathOf(tagDocumentTable::ItemData(0, 2)), "/sc");
}

TEST_F(ToolCommands, TheUpdaterNamedInTheSystemRegistryStartsWithProductAndVersion) {
    constexpr char kKey[] = "SOFTWARE\\Quorvane\\OnlineUpdate";
    const std::string folder = fwtests::ProgramFolder();
    fwtest::TestFolder place("updater");
    const std::string writable = place / "Update";
    // 0777 lets other users write to the file. The updater must not start from such a path even
    // though the program exists and can be run.
    MakeProgram(writable, 0777);
    // /bin may be a link to another folder. With the resolved path in the registry, the path
    // expected in argv is the same on systems with and without that link.
    const std::string updater = fs::canonical("/bin/true").string();
    const std::string kFailed = "Opening on-line updater tool is failed, please contact with Quorvane!";
    const std::string kProcess = "Online udpate - Process failure!!!";

    CFusewrightDlg dlg;
    dlg.show();
    struct Case {
        const char* what;
        const char* systemPath;  // null: no value in the system file
        const char* userPath;    // null: no value in the user's file
        bool refuse;             // the launcher refuses to start it
        std::vector<std::string> messages;
    };
    // A missing entry in the system file gives one message. An entry that is there but can't be
    // used, because its program is missing, changeable by others or does not start, gives two. The
    // user's own file never counts, so naming a good program there has the same result as no
    // entry.
    const Case cases[] = {
        {"not installed", nullptr, nullptr, false, {kFailed}},
        {"only the user's file names it", nullptr, updater.c_str(), false, {kFailed}},
        {"missing program", "/nonexistent/Update", nullptr, false, {kProcess, kFailed}},
        {"a program others can change", writable.c_str(), nullptr, false, {kProcess, kFailed}},
        {"it does not start", updater.c_str(), nullptr, true, {kProcess, kFailed}},
        {"installed", updater.c_str(), nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        // Both values are written or deleted in each case, so nothing carries over from the case
        // before. Without the deletion the path of an earlier case could decide the next one.
        for (const auto& [hive, value] : {std::pair{platform::Hive::LocalMachine, c.systemPath},
                                          std::pair{platform::Hive::CurrentUser, c.userPath}}) {
            if (value != nullptr) {
                ASSERT_TRUE(platform::RegSetString(hive, kKey, "Path", value));
            } else {
                ASSERT_TRUE(platform::RegDeleteValue(hive, kKey, "Path"));
            }
        }
        RefusingLauncher refusing;
        // Filled only in the case that refuses the start, where it covers the fixture's recorder.
        // It ends with the loop's pass and before the launcher it points to, so the last case is
        // recorded again.
        std::optional<platform::ScopedLauncher> useRefusing;
        if (c.refuse) {
            useRefusing.emplace(refusing);
        }
        const size_t startsBefore = launcher_.Starts().size();
        dlg.Action(ID_CHECK_FOR_UPDATE)->trigger();
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages()) {
            texts.push_back(message.text);
        }
        EXPECT_EQ(texts, c.messages);
        // A case without messages must have started the updater once, and a case with messages not
        // at all.
        EXPECT_EQ(launcher_.Starts().size(), startsBefore + (c.messages.empty() ? 1 : 0));
    }
    ASSERT_FALSE(launcher_.Starts().empty());
    const platform::RecordingLauncher::Start start = launcher_.Starts().back();
    // The menu command passes 0 as the last argument, and RunOnlineUpdater(3) below puts its own
    // number there. Unlike the option tools, the updater gets the program folder as its working
    // folder.
    EXPECT_EQ(start.argv, (std::vector<std::string>{updater, "Fusewright", "1.0.43", "0"}));
    EXPECT_EQ(start.workingFolder, folder);
    EXPECT_EQ(dlg.RunOnlineUpdater(3), 1);
    EXPECT_EQ(launcher_.Starts().back().argv.back(), "3");
    platform::RegDeleteValue(platform::Hive::LocalMachine, kKey, "Path");
}

TEST(FirmwareInformation, OneRowPerEntryGroupedByFileName) {
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    tagVersionListInfo list;
    list.dwCount = 3;
    // The second name has a folder and an extension, and the list shows neither: it becomes
    // "QVFW_SUB". The first and third names are equal, so their rows must share a group.
    list.FileName = {"QVFW_MAIN", "FIRMWARE/QVFW_SUB.hdb", "QVFW_MAIN"};
    list.HDBVersion = {0x01020304, 0x00000100, 0x0A0B0C0D};
    list.CheckSum = {0, 0, 0};
    list.FoundVersion = list.HDBVersion;
    // The dialog has its rows as soon as it is built, so the agent needs the list before that.
    agent.SetVersionListInfo(list);

    CFusewrightFirmwareInfoDlg dialog(&agent, &common);
    CListCtrl_Category_Groups* rows = dialog.List();
    ASSERT_EQ(rows->GetItemCount(), 3);
    EXPECT_EQ(rows->GetItemText(0, 1), "Ver.1.2.3.4");
    EXPECT_EQ(rows->GetItemText(1, 0), "QVFW_SUB");
    EXPECT_EQ(rows->GetItemText(1, 1), "Ver.0.0.1.0");
    EXPECT_EQ(rows->GetItemText(2, 1), "Ver.10.11.12.13");
    EXPECT_EQ(rows->GroupHeaders(), (QStringList{"QVFW_MAIN", "QVFW_SUB"}));
    // Groups follow the order in which names first appear. Row 2 joins row 0 although row 1 lies
    // between them.
    EXPECT_EQ(rows->GroupRows(0), (std::vector<int>{0, 2}));
    const int width = rows->width();
    // The division drops the remainder before the product is taken. A list 500 pixels wide has 166
    // as its third, so the columns are 332 and 126 wide.
    EXPECT_EQ(rows->columnWidth(0), 2 * (width / 3));
    EXPECT_EQ(rows->columnWidth(1), width / 3 - 40);
}

// The debug dialog opened from the window, with one emulated writer plugged.
class DebugMode : public ToolCommands {
protected:
    static constexpr char kSerial[] = "QVT0029";
    // Sector 0xFF00 times 512 bytes gives 0x1FE0000.
    static constexpr uint64_t kUserAreaByte = 0x1FE0000;  // sector 0xFF00 of the application area

    DebugMode() : emulator_(emulatorRoot_.Path()) {}

    // Runs the debug dialog from the window; script works on it, nested boxes go to answer.
    void RunDebugDialog(CFusewrightDlg& dlg, const std::function<void(FusewrightDebugModeDlg&)>& script) {
        dlg.SetModalRunner([&](QDialog& dialog) {
            if (auto* debug = dynamic_cast<FusewrightDebugModeDlg*>(&dialog)) {
                debug->show();
                script(*debug);
                return debug->result();
            }
            return answer_ ? answer_(dialog) : 0;
        });
        dlg.OnBtnDebugMode();
    }
    // Reads the emulated flash directly and not through the agent, so the tests compare what was
    // really stored and not what the program reports about it.
    std::vector<uint8_t> UserArea(uint32_t size) {
        std::vector<uint8_t> bytes(size);
        EXPECT_TRUE(emulator_.ReadMemory(kSerial, 0x06, kUserAreaByte, bytes.data(), size));
        return bytes;
    }
    std::string LastMessage() const { return ui_.Messages().empty() ? "" : ui_.Messages().back().text; }

    emulator::Emulator emulator_;
    std::function<int(QDialog&)> answer_;
};

TEST_F(DebugMode, WriterIdIsSetReadAndResetInTheWritersFlash) {
    CFusewrightDlg dlg;
    dlg.show();
    emulator::WriterIdentity identity;
    identity.serial = kSerial;
    ASSERT_TRUE(emulator_.Plug(identity));
    // The writer has parsed the boot header whose sector offset the agent holds, so the user area
    // lies at the top of its flash.
    const uint32_t offset = dlg.Agent()->GetUserAreaSectorOffset();
    // An offset of 0 would mean that the agent holds no boot header, and setting it on the writer
    // would leave the user area somewhere else than at kUserAreaByte.
    EXPECT_NE(offset, 0u);
    ASSERT_TRUE(emulator_.SetSectorOffset(kSerial, offset));
    // The answer below refers to this variable, so changing the text here changes what the next
    // box is given.
    std::string typed = "WID-29";
    answer_ = [&](QDialog& box) {
        EXPECT_EQ(box.objectName(), "IDD_162");
        box.show();
        auto* edit = box.findChild<QLineEdit*>("id1045");
        EXPECT_EQ(edit->maxLength(), 32);
        edit->setText(QString::fromStdString(typed));
        Click(&box, 1);
        return box.result();
    };
    RunDebugDialog(dlg, [&](FusewrightDebugModeDlg& debug) {
        Click(&debug, 1085);
        EXPECT_EQ(LastMessage(), "Set Writer ID Completed!");
        // The ID fills a field of 32 bytes: 6 bytes for "WID-29", then zeros up to byte 31. From
        // byte 32 on the flash must read 0xFF, which shows that the write stops at the end of the
        // field.
        std::vector<uint8_t> expected(64, 0);
        std::copy(typed.begin(), typed.end(), expected.begin());
        std::fill(expected.begin() + 32, expected.end(), 0xFF);
        EXPECT_EQ(UserArea(64), expected);
        Click(&debug, 1084);
        EXPECT_EQ(ui_.Messages().back().caption, "Read Writer ID");
        EXPECT_EQ(LastMessage(), "WID-29");

        Click(&debug, 1083);
        EXPECT_EQ(LastMessage(), "Reset Writer ID Completed!");
        EXPECT_EQ(ui_.Messages().back().caption, "Rese Writer ID");
        // Resetting leaves 32 zero bytes and not an erased field; behind them everything reads
        // 0xFF, up to 32 bytes past the first 2048. The next read takes the zero field as no ID.
        std::vector<uint8_t> empty(2048 + 32, 0xFF);
        std::fill(empty.begin(), empty.begin() + 32, 0x00);
        EXPECT_EQ(UserArea(2048 + 32), empty);
        Click(&debug, 1084);
        EXPECT_EQ(LastMessage(), "No Writer ID Information.");

        // An empty box is refused by the box itself and the writer keeps its area.
        typed.clear();
        // The last message alone could not tell a second refusal from an old one, so the count has
        // to grow by exactly one.
        const size_t before = ui_.Messages().size();
        Click(&debug, 1085);
        ASSERT_EQ(ui_.Messages().size(), before + 1);
        EXPECT_EQ(LastMessage(), "Input data is failed, please check!");

        // The menu command's rule: 21 "é" (42 bytes) are refused before anything is written.
        typed.clear();
        // In UTF-8 an "é" takes two bytes. The 21 characters pass the edit's limit of 32
        // characters, but their 42 bytes do not fit the field of 32, so the check has to count
        // bytes.
        for (int i = 0; i < 21; ++i) {
            typed += "\xC3\xA9";
        }
        Click(&debug, 1085);
        EXPECT_EQ(LastMessage(), "Input data is failed, please check!");
        EXPECT_EQ(UserArea(2048 + 32), empty);

        // Without the writer both report their failure.
        typed = "WID-30";
        emulator_.Unplug(kSerial);
        Click(&debug, 1085);
        // This text differs from the box's own refusal by its capital "Data". It shows that the ID
        // passed the box and that it was the writing that failed.
        EXPECT_EQ(LastMessage(), "Input Data is failed, please check!");
        Click(&debug, 1083);
        // Finding the text at position 0 means that the message starts with it. What follows after
        // the line break is not fixed by this test.
        EXPECT_EQ(LastMessage().rfind("Reset Writer ID failed.\n", 0), 0u) << LastMessage();
        EXPECT_NE(LastMessage(), "Reset Writer ID Completed!");
        Click(&debug, 2);
    });
}

TEST_F(DebugMode, TheSaveSwitchChangesOnlyWithOk) {
    CFusewrightDlg dlg;
    dlg.show();
    // Cancel comes first: the second opening must find the box unchecked again, which shows that a
    // change made before Cancel is dropped. Only then does OK store it, and the third opening
    // shows it checked.
    for (const int button : {2, 1}) {
        RunDebugDialog(dlg, [&](FusewrightDebugModeDlg& debug) {
            auto* box = debug.findChild<QCheckBox*>("id1065");
            EXPECT_FALSE(box->isChecked());
            box->setChecked(true);
            Click(&debug, button);
        });
        EXPECT_EQ(dlg.Agent()->GetDebugSaveFileStatus(), button == 1 ? 1 : 0);
    }
    RunDebugDialog(dlg, [&](FusewrightDebugModeDlg& debug) {
        EXPECT_TRUE(debug.findChild<QCheckBox*>("id1065")->isChecked());
        Click(&debug, 2);
    });
}

TEST_F(DebugMode, ASavedApplicationAreaBecomesItsTextFileThatOutlivesTheProgram) {
    fwtest::TestFolder place("apparea");
    fwtests::AppAreaFixture area;
    area.SetActions(0x02);
    // The blanks around the name must be gone in the text file, and the checksum below is given in
    // small letters but comes out as 0x0000BEEF.
    area.SetWordText(0x1A0, "  ZT100A  ");
    area.SetWordText(0x1C0, "0000beef");
    std::strcpy(area.info.szVersion.data(), "V1.0.43");
    // A count that is not zero gives the last line of the text, "Program Limit: Enable, 9". The
    // action value 0x02 above sets Program alone to TRUE.
    area.info.dwProgramLimitCount = 9;
    const std::vector<uint8_t> bytes = area.Bytes();
    fwtest::WriteFile(place / "area.bin", std::string(bytes.begin(), bytes.end()));
    fwtest::WriteFile(place / "other.bin", "QVAP");
    const std::string text =
        "Tool Version: V1.0.43\nBody Name: ZT100A\nFile Checksum: 0x0000BEEF\nActions:\n"
        "\t\tCheck ID: FALSE\n\t\tErase: FALSE\n\t\tBlank Check: FALSE\n\t\tProgram: TRUE\n"
        "\t\tVerify: FALSE\n\t\tSecure: FALSE\n\t\tExt. Bridge: FALSE\n\t\tProgram Limit: Enable, 9\n";

    // Beside the file read; where that folder takes no new file, in the user's temporary folder.
    const std::string beside = place / "ScribeII_Parse_File.txt";
    fwtest::TestFolder userTemp("usertemp");
    const std::string inTemp = userTemp / "ScribeII_Parse_File.txt";
    {
        CFusewrightDlg dlg;
        dlg.show();
        struct Case {
            std::optional<std::string> chosen;
            const char* message;  // null: no message
            const char* caption;
        };
        // The order matters: the good file comes last, so that in the cases before it no text file
        // may exist yet. A case without a message is a cancelled choice. The success case leaves
        // its message out because the text holds the path and is checked after the loop.
        const Case cases[] = {
            {std::nullopt, nullptr, nullptr},
            {place / "missing.bin", "It can't read the selected file.", "File Fail"},
            {place.Path(), "It can't read the selected file.", "File Fail"},
            {place / "other.bin", "The loaded file failed, please check!", "File Fail"},
            {place / "area.bin", nullptr, "Success"},
        };
        RunDebugDialog(dlg, [&](FusewrightDebugModeDlg& debug) {
            for (const Case& c : cases) {
                ui_.Clear();
                ui_.AnswerDialog(c.chosen);
                Click(&debug, 1086);
                ASSERT_EQ(ui_.Dialogs().size(), 1u);
                EXPECT_EQ(ui_.Dialogs()[0].fileName, "ScribeII_SPI_AppArea.bin");
                EXPECT_EQ(ui_.Dialogs()[0].filter, "Binary Files (*.bin)|*.bin|");
                if (c.caption == nullptr) {
                    EXPECT_TRUE(ui_.Messages().empty());
                    continue;
                }
                ASSERT_EQ(ui_.Messages().size(), 1u) << *c.chosen;
                EXPECT_EQ(ui_.Messages()[0].caption, c.caption);
                if (c.message != nullptr) {
                    EXPECT_EQ(ui_.Messages()[0].text, c.message);
                    EXPECT_FALSE(fs::exists(beside));
                }
            }
            EXPECT_EQ(LastMessage(), "Output to \" " + beside + " \" success.");

            // What is read is the file the size check saw, not what it grows to after the check.
            {
                const std::string grown = place / "grown.bin";
                fwtest::WriteFile(grown, std::string(bytes.begin(), bytes.end()));
                // Makes the file 33 MiB long once its size has been checked. The parser must still
                // work on the bytes that the check covered, and so give the same text as for the
                // short file.
                const fwtest::ChangeAfterCheck change(
                    grown, [](const std::string& path) { fwtest::GrowFile(path, 33u << 20); });
                ui_.Clear();
                ui_.AnswerDialog(grown);
                Click(&debug, 1086);
                // Without this check the test would also pass if the file had never grown.
                EXPECT_TRUE(change.Changed());
                EXPECT_EQ(LastMessage(), "Output to \" " + beside + " \" success.");
                EXPECT_EQ(fwtest::ReadFile(beside).value_or(""), text);
            }

            // From here on the user's temporary folder is the test's own, so the fallback file can
            // be found and is removed with the test folder.
            const fwtest::ScopedEnv tmp("TMPDIR", userTemp.Path().c_str());
            int creates = 0;
            // The hook returns an error number to make a save step fail and 0 to let it go on.
            // Only Create steps raise the counter. The first one, beside the file read, fails with
            // EACCES, and the second, in the temporary folder, succeeds.
            platform::SetSaveStepHook([&creates](platform::SaveStep step) {
                return step == platform::SaveStep::Create && ++creates == 1 ? EACCES : 0;
            });
            ui_.AnswerDialog(place / "area.bin");
            Click(&debug, 1086);
            // The hook refers to the local counter, so it has to be removed before the counter
            // goes out of scope.
            platform::SetSaveStepHook({});
            EXPECT_EQ(LastMessage(), "Output to \" " + inTemp + " \" success.");
            Click(&debug, 2);
        });
    }
    // The program's private folder goes when it ends; the files named stay.
    const std::string privateFolder = platform::PrivateTempDir();
    platform::RemovePrivateTempDir();
    ASSERT_FALSE(fs::exists(privateFolder));
    EXPECT_EQ(fwtest::ReadFile(beside).value_or(""), text);
    EXPECT_EQ(fwtest::ReadFile(inTemp).value_or(""), text);
}

TEST_F(DebugMode, HdbVersionListNamesTheHdbFilesOfAFolder) {
    fwtest::TestFolder place("hdblist");
    const std::string image = place / "image.bin";
    fwtest::WriteFile(image, std::string(600, '\x5A'));
    const std::string folder = place / "firmware";
    fs::create_directories(folder);
    // Two real HDB files, "a" and "c", differ only in their version. The broken "b" lies between
    // them by name, so the numbering in the expected list shows how a file that can't be read is
    // counted.
    for (const auto& [name, version] : {std::pair{"a", 0x00010203u}, std::pair{"c", 0xFEDCBA98u}}) {
        C_QVHeaderBinFile file;
        file.SetBinFilePath(image.c_str());
        file.GetHeader().SetHDBVersion(version);
        ASSERT_EQ(file.Save((folder + "/" + name + ".hdb").c_str(), 0), 1);
    }
    fwtest::WriteFile(folder + "/b.hdb", "not an HDB file");
    fwtest::WriteFile(folder + "/d.bin", "not listed");
    // An older list in the folder must be replaced as a whole; any of its text left over would
    // break the comparison at the end.
    fwtest::WriteFile(folder + "/HDBVersionList.dat", "stale");

    CFusewrightDlg dlg;
    dlg.show();
    RunDebugDialog(dlg, [&](FusewrightDebugModeDlg& debug) {
        // No folder chosen counts as a failure here and gives a message, unlike the cancelled file
        // choice for the application area, which stays silent.
        ui_.AnswerDialog(std::nullopt);
        Click(&debug, 1154);
        EXPECT_EQ(ui_.Dialogs().back().kind, platform::FileDialogRequest::Kind::Folder);
        EXPECT_EQ(ui_.Dialogs().back().caption, "Select HDF file folder");
        EXPECT_EQ(LastMessage(), "Fail to select folder, please check.");

        ui_.AnswerDialog(folder);
        Click(&debug, 1154);
        EXPECT_EQ(LastMessage(), folder + "/HDBVersionList.dat");
        EXPECT_EQ(ui_.Messages().back().caption, "Success");

        // A folder the list cannot be written into reports the failure.
        ui_.AnswerDialog(place / "no-such-folder");
        Click(&debug, 1154);
        EXPECT_EQ(ui_.Messages().back().caption, "Error");
        Click(&debug, 2);
    });
    // The count 0x3 covers every .hdb name, "b" included, while d.bin is left out. The file "b"
    // has no version to show, so number 0001 is skipped and "c" keeps 0002.
    EXPECT_EQ(fwtest::ReadFile(folder + "/HDBVersionList.dat").value_or(""),
              "[TOOLVERSION]\nBETAVERSION=\n\n[FIRMWAREVERSION]\nVERSION_COUNT=0x3\n"
              "VERSION_0000=a,0x00010203\nVERSION_0002=c,0xFEDCBA98\n");
    // Building the list only reads the firmware files, so even the one it could not parse must be
    // unchanged.
    EXPECT_EQ(fwtest::ReadFile(folder + "/b.hdb").value_or(""), "not an HDB file");
}

}  // namespace
