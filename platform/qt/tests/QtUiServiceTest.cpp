#include <fnmatch.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

#include "platform/qt/FileDialogFilter.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/testing/ModalSteps.h"
#include "platform/qt/testing/VirtualDisplay.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

using platform::FileDialogRequest;
using Filters = std::vector<std::string>;

TEST(FileDialogFilter, WindowsFiltersBecomeQtNameFilters) {
    const std::vector<std::pair<std::string, Filters>> cases = {
        {"A|*.a||", {"A (*.a)"}},
        {"Program files|*.bin;*.hdb|All files|*.*||", {"Program files (*.bin *.hdb)", "All files (*)"}},
        // "*.*" is every file, also where the description shows it; "*.*x" is no such pattern.
        {"All Files (*.*)|*.*||", {"All Files (*)"}},
        {"Bin and all|*.bin;*.*;*.*x||", {"Bin and all (*.bin * *.*x)"}},
        // Patterns the description shows itself are shown once, as the filter has them.
        {"Bin (*.bin)|*.bin", {"Bin (*.bin)"}},
        {"Configuration Files (*.ini;*.hdb)|*.ini;*.hdb||", {"Configuration Files (*.ini *.hdb)"}},
        {"Executable file(*)|*||", {"Executable file (*)"}},
        {"Notes (plain)|*.txt||", {"Notes (plain) (*.txt)"}},
        {"Odd|;*.a;;*.b;|", {"Odd (*.a *.b)"}},
        {"No patterns||", {}},
        {"Empty patterns|;;|", {}},
        {"", {}},
    };
    for (const auto& [windows, qt] : cases) {
        EXPECT_EQ(platform::qt::NameFiltersFromWindows(windows), qt) << windows;
    }
}

TEST(QtUiService, MessageBoxesCarryTheFlags) {
    struct Case {
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool onTop;
        QMessageBox::StandardButton byDefault = QMessageBox::NoButton;  // NoButton: Qt's choice
    };
    const std::vector<Case> cases = {
        {platform::MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, false},
        {platform::MB_OK | platform::MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, false},
        {platform::MB_OKCANCEL | platform::MB_ICONINFORMATION, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, false},
        {platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_TOPMOST, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, true},
        {platform::MB_YESNOCANCEL | platform::MB_ICONERROR, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, false},
        // The second button of the flags' order, also where Qt lists Cancel first.
        {platform::MB_YESNO | platform::MB_ICONEXCLAMATION | platform::MB_DEFBUTTON2, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, false, QMessageBox::No},
        {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON2, QMessageBox::NoIcon,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, false, QMessageBox::No},
        {platform::MB_OKCANCEL | platform::MB_DEFBUTTON2, QMessageBox::NoIcon,
         QMessageBox::Ok | QMessageBox::Cancel, false, QMessageBox::Cancel},
        {platform::MB_OK | platform::MB_DEFBUTTON2, QMessageBox::NoIcon, QMessageBox::Ok, false},
        // The third, where the flags have one.
        {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3, QMessageBox::NoIcon,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, false, QMessageBox::Cancel},
        {platform::MB_YESNO | platform::MB_DEFBUTTON3, QMessageBox::NoIcon,
         QMessageBox::Yes | QMessageBox::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto box = platform::qt::BuildMessageBox("Text", "Caption", c.flags);
        EXPECT_EQ(box->text(), "Text");
        EXPECT_EQ(box->windowTitle(), "Caption");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.byDefault);
    }
    EXPECT_EQ(platform::qt::AnswerForButton(QMessageBox::Yes), platform::IDYES);
    EXPECT_EQ(platform::qt::AnswerForButton(QMessageBox::No), platform::IDNO);
    EXPECT_EQ(platform::qt::AnswerForButton(QMessageBox::Cancel), platform::IDCANCEL);
    EXPECT_EQ(platform::qt::AnswerForButton(QMessageBox::Ok), platform::IDOK);
}

TEST(QtUiService, FileDialogsByKind) {
    const auto save = platform::qt::BuildFileDialog(
        {FileDialogRequest::Kind::Save, "Save", "/tmp", "out.hdb", "HDB|*.hdb|All|*.*||"});
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->nameFilters(), QStringList({"HDB (*.hdb) (*.hdb *.[Hh][Dd][Bb])", "All (*) (*)"}));
    EXPECT_EQ(save->windowTitle(), "Save");
    EXPECT_EQ(save->defaultSuffix(), "");
    const auto csv = platform::qt::BuildFileDialog(
        {FileDialogRequest::Kind::Save, "", "", "FusewrightSN", "CSV|*.csv||", "csv"});
    EXPECT_EQ(csv->defaultSuffix(), "csv");

    const auto open = platform::qt::BuildFileDialog(
        {FileDialogRequest::Kind::Open, "Open", "", "", "HDB (*.hdb)|*.hdb||", "hdb"});
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList({"HDB (*.hdb) (*.hdb *.[Hh][Dd][Bb])"}));
    // An open dialog adds the extension itself, only where the name with it is the one that exists.
    EXPECT_EQ(open->defaultSuffix(), "");

    const auto folder =
        platform::qt::BuildFileDialog({FileDialogRequest::Kind::Folder, "Folder", "/tmp", "", "A|*.a||"});
    EXPECT_EQ(folder->fileMode(), QFileDialog::Directory);
}

// The type list of Qt's own dialog.
QComboBox* TypeList(QFileDialog& dialog) {
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    EXPECT_NE(types, nullptr) << "no type list in the dialog";
    return types;
}

// Picks, as the user does, the filter that Qt's own dialog shows as shown.
void PickFilter(QFileDialog& dialog, const QString& shown) {
    QComboBox* types = TypeList(dialog);
    ASSERT_NE(types, nullptr);
    const int index = types->findText(shown);
    ASSERT_GE(index, 0) << "no filter shown as " << shown.toStdString();
    dialog.selectNameFilter(dialog.nameFilters().value(index));
    ASSERT_EQ(dialog.selectedNameFilter(), shown);
}

// The filters of the suite's binary files, each first in its list, and one of several patterns.
const std::vector<std::string> kBinaryFilters = {
    "Bin Files (*.Bin)|*.Bin|All Files (*.*)|*.*||",
    "Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|All Files (*.*)|*.*||",
    "BIN Files (*.bin)|*.bin||",
    "bin Files (*.bin)|*.bin|All Files (*.*)|*.*|",
    "Program files|*.bin;*.hdb|All files|*.*||",
};

// Qt's own dialog shows each filter as the request names it, while a native dialog (GTK's, which
// matches its patterns with a case-sensitive fnmatch) gets patterns that take a binary file's
// extension in any case, under the name it gave the filter before (the text before the first '(').
TEST(QtUiService, FileDialogFiltersTakeTheExtensionInAnyCase) {
    // How Qt's GTK dialog reads a filter: its patterns are the blank-separated text of its last
    // parentheses, of the characters Qt allows there.
    static const QRegularExpression gtkFilter(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const auto gtkName = [](const QString& filter) { return filter.left(filter.indexOf(u'(')); };
    const auto gtkMatches = [](const QString& filter, const char* name) {
        const QRegularExpressionMatch match = gtkFilter.match(filter);
        EXPECT_TRUE(match.hasMatch()) << filter.toStdString();
        for (const QString& pattern : match.captured(2).split(u' ', Qt::SkipEmptyParts)) {
            if (fnmatch(pattern.toUtf8().constData(), name, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const std::string& windows : kBinaryFilters) {
        for (const FileDialogRequest::Kind kind :
             {FileDialogRequest::Kind::Open, FileDialogRequest::Kind::Save}) {
            SCOPED_TRACE(windows + (kind == FileDialogRequest::Kind::Open ? " to open" : " to save"));
            const auto dialog = platform::qt::BuildFileDialog({kind, "", "", "", windows, "bin"});
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            QStringList shown;
            for (const std::string& filter : platform::qt::NameFiltersFromWindows(windows)) {
                shown << QString::fromStdString(filter);
            }
            const QStringList given = dialog->nameFilters();
            const QComboBox* types = TypeList(*dialog);
            ASSERT_NE(types, nullptr);
            ASSERT_EQ(given.size(), shown.size());
            ASSERT_EQ(types->count(), shown.size());
            for (int i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(types->itemText(i), shown[i]);
                EXPECT_EQ(gtkName(given[i]), gtkName(shown[i])) << given[i].toStdString();
            }
            EXPECT_EQ(dialog->selectedNameFilter(), shown.front());
            for (const char* name : {"x.BIN", "x.Bin", "x.bin", "x.bIn"}) {
                EXPECT_TRUE(gtkMatches(given.front(), name)) << given.front().toStdString() << " " << name;
            }
            EXPECT_FALSE(gtkMatches(given.front(), "x.txt")) << given.front().toStdString();
        }
    }
    // Each pattern of several.
    const auto several = platform::qt::BuildFileDialog(
        {FileDialogRequest::Kind::Open, "", "", "", "Program files|*.bin;*.hdb|All files|*.*||"});
    EXPECT_TRUE(gtkMatches(several->nameFilters().front(), "x.HDB"));
}

// Qt's own dialog lists what the filter picked matches, an extension in any case and, under "All
// Files", a name without a dot too.
TEST(QtUiService, FileDialogListsWhatItsFilterMatches) {
    fwtest::TestFolder folder("listed");
    for (const char* name : {"firmware", "image-v2", "a.bin", "Mixed.Bin", "UP.BIN", "x.bIn", "notes.txt"}) {
        fwtest::WriteFile(folder / name, name);
    }
    struct Case {
        QString filter;
        QStringList listed;
    };
    const std::vector<Case> cases = {
        {"Bin Files (*.Bin)", {"Mixed.Bin", "UP.BIN", "a.bin", "x.bIn"}},
        {"All Files (*)", {"Mixed.Bin", "UP.BIN", "a.bin", "firmware", "image-v2", "notes.txt", "x.bIn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        const auto dialog =
            platform::qt::BuildFileDialog({FileDialogRequest::Kind::Open, "Open", folder.Path(), "",
                                           "Bin Files (*.Bin)|*.Bin|All Files (*.*)|*.*||"});
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        PickFilter(*dialog, c.filter);
        dialog->show();
        const auto* list = dialog->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                names << list->model()->index(row, 0, root).data().toString();
            }
            names.sort();
            return names;
        };
        // The folder is read on the model's own thread.
        QElapsedTimer timer;
        timer.start();
        while (listed().size() < c.listed.size() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(listed(), c.listed);
    }
}

// How a user confirms a typed name: Enter in the file-name line, which lets Qt check the name
// whatever the button's state, or a click on the Open (Save) button.
enum class Confirm { Enter, Button };

// What a user gets from a shown dialog after typing a name into its file-name line and confirming it.
struct Typed {
    bool buttonEnabled = false;
    std::optional<std::string> path;  // what the service returns
    QString box;                      // the text of a box the dialog raised on the way
    bool stillOpen = false;
};

Typed TypeAndConfirm(QFileDialog& dialog, const FileDialogRequest& request, const QString& name,
                     Confirm confirm) {
    Typed typed;
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    const auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* button = buttons == nullptr ? nullptr
                                             : buttons->button(dialog.acceptMode() == QFileDialog::AcceptOpen
                                                                   ? QDialogButtonBox::Open
                                                                   : QDialogButtonBox::Save);
    if (edit == nullptr || button == nullptr) {
        ADD_FAILURE() << "no file-name line or button in the dialog";
        return typed;
    }
    fwtest::TypeFileName(dialog, name);
    typed.buttonEnabled = button->isEnabled();
    // A refused name raises Qt's own modal box; it is read and closed as the user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QMessageBox* box : dialog.findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                typed.box = box->text();
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start(0);
    if (confirm == Confirm::Enter) {
        fwtest::PressEnter(*edit);
    } else {
        button->click();  // nothing where it is disabled
    }
    closer.stop();
    typed.path = platform::qt::ChosenPath(dialog, request);
    typed.stillOpen = dialog.isVisible();
    return typed;
}

// Names without a dot, with the extension of one filter or of several, and folders: one whose name
// has an extension, one beside a file of its name with an extension. Then names whose extension
// differs from a filter's in letter case (two of one name in two other cases, one name in the
// filter's case and another), and folders: one beside a file of its name in another case, one alone
// in another case. Returns the folder's path as the dialog spells it.
std::string WriteNamesToOpen(const fwtest::TestFolder& folder) {
    for (const char* name : {"firmware", "prog.hdb", "both", "both.hdb", "onlybin.bin", "twice.bin",
                             "twice.hdb", "conf", "cfg1.hdb", "cfg2.ini", "cfg2.hdb", "fw.hdb"}) {
        fwtest::WriteFile(folder / name, name);
    }
    for (const char* name : {"Mixed.Bin", "UP.BIN", "low.bin", "x.bIn", "two.bIn", "two.BIN", "dup.bin",
                             "dup.Bin", "case.BIN", "cfg3.INI"}) {
        fwtest::WriteFile(folder / name, name);
    }
    for (const char* name : {"xdir.hdb", "fw", "case.bin", "only.BIN"}) {
        EXPECT_TRUE(QDir().mkdir(QString::fromStdString(folder / name))) << name;
    }
    return QDir::cleanPath(QString::fromStdString(folder.Path())).toStdString();
}

// The main program's Load File for a body that takes HDB files.
FileDialogRequest LoadFileRequest(const std::string& folder) {
    return {.kind = FileDialogRequest::Kind::Open,
            .caption = "Load File",
            .folder = folder,
            .filter =
                "HDB Files (*.hdb)|*.hdb|Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|"
                "All Files (*.*)|*.*||",
            .defaultExtension = "hdb"};
}

// An option tool's browse for its source image, whose filter and extension are spelled "Bin".
FileDialogRequest SourceRequest(const std::string& folder) {
    return {.kind = FileDialogRequest::Kind::Open,
            .caption = "",
            .folder = folder,
            .filter = "Bin Files (*.Bin)|*.Bin|All Files (*.*)|*.*||",
            .defaultExtension = "Bin"};
}

// The main program's Load Configuration.
FileDialogRequest LoadConfigurationRequest(const std::string& folder) {
    return {.kind = FileDialogRequest::Kind::Open,
            .caption = "Load Configuration",
            .folder = folder,
            .filter = "Fusewright Configuration Files (*.ini;*.hdb)|*.ini;*.hdb||",
            .defaultExtension = "ini"};
}

// Load File's and Load Configuration's filters as Qt shows them.
const QString kHdbFiles = "HDB Files (*.hdb)";
const QString kBinaryFiles = "Binary Files (*.bin)";
const QString kAllFiles = "All Files (*)";
const QString kConfigurationFiles = "Fusewright Configuration Files (*.ini *.hdb)";
// The source browse's filter as Qt shows it.
const QString kBinFiles = "Bin Files (*.Bin)";

// The names an open dialog tries first: the name, then with the extensions the picked filter names as
// it spells them, else with the request's own; a filter as a dialog is given it (its second group
// in either case) names the same.
TEST(QtUiService, OpenNameCandidatesFollowThePickedFilter) {
    struct Case {
        QString filter;
        QStringList candidates;
    };
    const std::vector<Case> cases = {
        {kHdbFiles, {"a", "a.hdb"}},
        {kBinaryFiles, {"a", "a.bin"}},
        {kConfigurationFiles, {"a", "a.ini", "a.hdb"}},
        {"Windows form (*.ini;*.hdb)", {"a", "a.ini", "a.hdb"}},
        {kAllFiles, {"a", "a.cfg"}},
        {"All Files (*.*)", {"a", "a.cfg"}},
        {"", {"a", "a.cfg"}},
        // Every file, a wildcard's extension or a name pattern name no extension; one of several does.
        {"Odd (*.b?n image* *.*x)", {"a", "a.cfg"}},
        {"Bin and all (*.bin * *.*x)", {"a", "a.bin"}},
        {"Upper (*.BIN *.Hdb *.bin)", {"a", "a.BIN", "a.Hdb", "a.bin"}},
        {kBinFiles, {"a", "a.Bin"}},
        {"Bin Files (*.Bin) (*.Bin *.[Bb][Ii][Nn])", {"a", "a.Bin"}},
        {"Fusewright Configuration Files (*.ini *.hdb) (*.ini *.hdb *.[Ii][Nn][Ii] *.[Hh][Dd][Bb])",
         {"a", "a.ini", "a.hdb"}},
        {"All Files (*) (*)", {"a", "a.cfg"}},
        {"Bracket only (*.[Bb][Ii][Nn])", {"a", "a.cfg"}},
        {"Notes (plain) (*.txt)", {"a", "a.txt"}},
        {"*.tar.gz", {"a", "a.tar.gz"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::qt::OpenNameCandidates("a", c.filter, "cfg"), c.candidates)
            << c.filter.toStdString();
    }
    EXPECT_EQ(platform::qt::OpenNameCandidates("a", kAllFiles, ""), QStringList({"a"}));
    EXPECT_EQ(platform::qt::OpenNameCandidates("", kHdbFiles, "cfg"), QStringList({""}));
}

// Shows the dialog and waits, bounded, until its model has read the folder on its own thread: Qt
// greys Open for a name its filter hides only once the folder is read.
void ShowRead(QFileDialog& dialog, const std::string& folder) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString wanted = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    bool read = false;
    const QMetaObject::Connection connection = QObject::connect(
        model, &QFileSystemModel::directoryLoaded,
        [&](const QString& path) { read = read || QFileInfo(path).canonicalFilePath() == wanted; });
    dialog.show();
    QElapsedTimer timer;
    timer.start();
    while (!read && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    ASSERT_TRUE(read) << "the dialog did not read " << folder;
}

// An open dialog takes a typed name as it stands where it exists, else the name with the extension
// of the filter the user picked as the filter spells it, with each extension of a filter of several
// in its order, and with the request's own extension only under "All Files", else a file of the name
// with that extension in another letter case (the first of the names where several are), never a
// folder. Open is enabled wherever Enter would take the name; a save dialog still appends its own
// extension.
TEST(QtUiService, OpenDialogTakesATypedNameUnderThePickedFilter) {
    fwtest::TestFolder folder("open-typed");
    const std::string dir = WriteNamesToOpen(folder);
    const FileDialogRequest load = LoadFileRequest(dir);
    const FileDialogRequest configuration = LoadConfigurationRequest(dir);
    const FileDialogRequest source = SourceRequest(dir);
    const FileDialogRequest save{FileDialogRequest::Kind::Save, "Save", dir, "", "CSV|*.csv||", "csv"};
    struct Case {
        const FileDialogRequest& request;
        QString filter;  // empty: the dialog's own
        std::string name;
        std::optional<std::string> path;  // nothing: refused, the dialog stays open
        bool entered = false;             // a folder the dialog enters, as Qt does
    };
    const std::vector<Case> cases = {
        // Load File's default filter hides a name without a dot.
        {load, kHdbFiles, "firmware", dir + "/firmware"},
        {load, kHdbFiles, dir + "/firmware", dir + "/firmware"},
        {load, kHdbFiles, "both", dir + "/both"},
        {load, kHdbFiles, "prog", dir + "/prog.hdb"},
        {load, kHdbFiles, "twice", dir + "/twice.hdb"},
        {load, kHdbFiles, "onlybin", std::nullopt},
        // A folder is entered, also beside a file of its name with the extension; a folder with the
        // extension is no file to take.
        {load, kHdbFiles, "fw", std::nullopt, true},
        {load, kAllFiles, "fw", std::nullopt, true},
        {load, kHdbFiles, "xdir", std::nullopt},
        {load, kBinaryFiles, "onlybin", dir + "/onlybin.bin"},
        {load, kBinaryFiles, "twice", dir + "/twice.bin"},
        {load, kBinaryFiles, "firmware", dir + "/firmware"},
        {load, kBinaryFiles, "prog", std::nullopt},
        {load, kAllFiles, "firmware", dir + "/firmware"},
        {load, kAllFiles, dir + "/firmware", dir + "/firmware"},
        {load, kAllFiles, "both", dir + "/both"},
        {load, kAllFiles, "prog", dir + "/prog.hdb"},
        {load, kAllFiles, "twice", dir + "/twice.hdb"},
        {load, kAllFiles, dir + "/prog", dir + "/prog.hdb"},
        {load, kAllFiles, "onlybin", std::nullopt},
        {load, kAllFiles, "none", std::nullopt},
        {configuration, kConfigurationFiles, "cfg1", dir + "/cfg1.hdb"},
        {configuration, kConfigurationFiles, "cfg2", dir + "/cfg2.ini"},
        {configuration, kConfigurationFiles, "conf", dir + "/conf"},
        {configuration, kConfigurationFiles, "none", std::nullopt},
        {configuration, kConfigurationFiles, "cfg3", dir + "/cfg3.INI"},
        // Extensions in another letter case than the filter's.
        {source, kBinFiles, "Mixed", dir + "/Mixed.Bin"},
        {source, kBinFiles, "UP", dir + "/UP.BIN"},
        {source, kBinFiles, "low", dir + "/low.bin"},
        {source, kBinFiles, "x", dir + "/x.bIn"},
        {source, kBinFiles, "dup", dir + "/dup.Bin"},
        {source, kBinFiles, "two", dir + "/two.BIN"},
        {source, kBinFiles, "case", dir + "/case.BIN"},
        {source, kBinFiles, "only", std::nullopt},
        {source, kBinFiles, "UP.bin", dir + "/UP.BIN"},
        {source, kBinFiles, "low.BIN", dir + "/low.bin"},
        {source, kAllFiles, "UP", dir + "/UP.BIN"},
        {source, kAllFiles, "Mixed", dir + "/Mixed.Bin"},
        {load, kBinaryFiles, "Mixed", dir + "/Mixed.Bin"},
        {load, kBinaryFiles, "UP", dir + "/UP.BIN"},
        {load, kBinaryFiles, "dup", dir + "/dup.bin"},
        {load, kBinaryFiles, "case", dir + "/case.BIN"},
        {load, kHdbFiles, "UP", std::nullopt},
        {save, "", "report", dir + "/report.csv"},
    };
    for (const Case& c : cases) {
        for (const Confirm confirm : {Confirm::Enter, Confirm::Button}) {
            SCOPED_TRACE(c.name + " under " + c.filter.toStdString() +
                         (confirm == Confirm::Enter ? " with Enter" : " with the button"));
            const auto dialog = platform::qt::BuildFileDialog(c.request);
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            if (!c.filter.isEmpty()) {
                PickFilter(*dialog, c.filter);
            }
            ShowRead(*dialog, dir);
            const Typed typed = TypeAndConfirm(*dialog, c.request, QString::fromStdString(c.name), confirm);
            EXPECT_EQ(typed.path, c.path);
            EXPECT_EQ(typed.buttonEnabled, c.path.has_value() || c.entered);
            EXPECT_EQ(typed.stillOpen, !c.path.has_value());
            if (c.entered) {
                EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir + "/" + c.name);
            }
            // Qt's own refusal names the file it did not find.
            if (c.path || c.entered || confirm == Confirm::Button) {
                EXPECT_EQ(typed.box, "");
            } else {
                EXPECT_TRUE(typed.box.startsWith(QString::fromStdString(c.name) + "\n"))
                    << typed.box.toStdString();
            }
        }
    }
}

// Open follows the filter the user picks while a typed name stands in the line.
TEST(QtUiService, OpenDialogsButtonFollowsThePickedFilter) {
    fwtest::TestFolder folder("open-picked");
    const std::string dir = WriteNamesToOpen(folder);
    const auto dialog = platform::qt::BuildFileDialog(LoadFileRequest(dir));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    ShowRead(*dialog, dir);
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    const auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(edit != nullptr && types != nullptr && buttons != nullptr);
    const QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    edit->setText("onlybin");
    EXPECT_FALSE(open->isEnabled());
    // The user steps through the types with the arrow keys.
    const auto step = [&](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(types, &press);
        QCoreApplication::processEvents();
    };
    step(Qt::Key_Down);
    ASSERT_EQ(dialog->selectedNameFilter(), kBinaryFiles);
    EXPECT_TRUE(open->isEnabled());
    step(Qt::Key_Up);
    ASSERT_EQ(dialog->selectedNameFilter(), kHdbFiles);
    EXPECT_FALSE(open->isEnabled());
}

// A native dialog returns its choice without Qt's checks: the service resolves it the same way, with
// the filter the user picked in it, and takes nothing where no file is found for it.
TEST(QtUiService, OpenDialogResolvesTheNameANativeDialogReturns) {
    fwtest::TestFolder folder("open-native");
    const std::string dir = WriteNamesToOpen(folder);
    const FileDialogRequest load = LoadFileRequest(dir);
    const FileDialogRequest source = SourceRequest(dir);
    struct Case {
        QString filter;
        std::string returned;
        std::optional<std::string> taken;            // nothing: no file
        const FileDialogRequest* request = nullptr;  // nothing: Load File
    };
    const std::vector<Case> cases = {
        {kHdbFiles, "firmware", "firmware"},
        {kHdbFiles, "prog", "prog.hdb"},
        {kHdbFiles, "both", "both"},
        {kHdbFiles, "none", std::nullopt},
        {kBinaryFiles, "onlybin", "onlybin.bin"},
        {kBinaryFiles, "twice", "twice.bin"},
        {kBinaryFiles, "prog", std::nullopt},
        {kAllFiles, "twice", "twice.hdb"},
        // Folders are passed over: the one with the extension gives no file, the file beside the
        // other is taken.
        {kHdbFiles, "xdir", std::nullopt},
        {kHdbFiles, "fw", "fw.hdb"},
        {kAllFiles, "fw", "fw.hdb"},
        // An extension in another letter case than the filter's, the filter's own first.
        {kBinaryFiles, "UP", "UP.BIN"},
        {kBinaryFiles, "dup", "dup.bin"},
        {kBinaryFiles, "case", "case.BIN"},
        {kBinFiles, "Mixed", "Mixed.Bin", &source},
        {kBinFiles, "low", "low.bin", &source},
        {kBinFiles, "x", "x.bIn", &source},
        {kBinFiles, "dup", "dup.Bin", &source},
        {kBinFiles, "two", "two.BIN", &source},
        {kBinFiles, "only", std::nullopt, &source},
        {kBinFiles, "only.bin", std::nullopt, &source},
        {kBinFiles, "UP.bin", "UP.BIN", &source},
        {kAllFiles, "x", "x.bIn", &source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned + " under " + c.filter.toStdString());
        const FileDialogRequest& request = c.request != nullptr ? *c.request : load;
        const auto dialog = platform::qt::BuildFileDialog(request);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        PickFilter(*dialog, c.filter);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(c.returned));
        EXPECT_EQ(platform::qt::ChosenPath(*dialog, request), std::nullopt);
        // Closed as accepted with the name as it stands, as a native dialog closes.
        static_cast<QDialog&>(*dialog).done(QDialog::Accepted);
        EXPECT_EQ(platform::qt::ChosenPath(*dialog, request),
                  c.taken ? std::optional(dir + "/" + *c.taken) : std::nullopt);
    }
}

// A file dialog run by the service with steps that answer its modal windows: what the steps met and
// the path the service returns.
struct ServiceCase {
    const char* what;
    const FileDialogRequest& request;
    std::vector<fwtest::ModalSteps::Step> steps;
    QStringList met;
    std::optional<std::string> path;
};

void RunThroughTheService(const std::vector<ServiceCase>& cases) {
    platform::qt::QtUiService ui;
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fwtest::ModalSteps steps(c.steps);
        EXPECT_EQ(ui.FileDialog(c.request), c.path);
        EXPECT_EQ(steps.Met(), c.met);
        EXPECT_TRUE(steps.Done());
    }
}

// A step for the service's refusal of a name for which an open dialog finds no file: Qt's own
// warning over the dialog, under the dialog's title, answered with OK.
fwtest::ModalSteps::Step AcknowledgeNotFound() {
    return [](QWidget& window) {
        if (auto* box = qobject_cast<QMessageBox*>(&window)) {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            const auto* dialog = qobject_cast<QFileDialog*>(box->parentWidget());
            EXPECT_NE(dialog, nullptr);
            EXPECT_EQ(box->windowTitle(), dialog != nullptr ? dialog->windowTitle() : QString());
        }
        fwtest::Press(QMessageBox::Ok)(window);
    };
}

// Where a dialog closes as accepted on a name for which the open rule finds no file (as it stands,
// with the picked filter's extension, in another letter case), without the checks of its accept,
// the service refuses the name as Qt's own dialog does and shows the dialog again with it: nothing
// is returned unless a file is chosen then. A folder comes back without a word. (How a real native
// dialog is kept on show is tested through GTK's own below.)
TEST(QtUiService, OpenDialogRefusesANameWithoutAFileAsQtsOwnDoes) {
    fwtest::TestFolder folder("open-refused");
    const std::string dir = WriteNamesToOpen(folder);
    const FileDialogRequest load = LoadFileRequest(dir);
    const FileDialogRequest source = SourceRequest(dir);
    // An open dialog first shows no name.
    const QString shown = "dialog ";
    const auto again = [&](const char* name) { return shown + QString::fromStdString(dir) + "/" + name; };
    const auto notFound = [](const char* name) {
        return QString("box ") + name + "\nFile not found.\nPlease verify the correct file name was given.";
    };
    using fwtest::Cancel;
    using fwtest::CloseAsNative;
    // The name refused, the dialog shown again with it and cancelled there.
    const auto refused = [&](const char* what, const FileDialogRequest& request, const char* name) {
        return ServiceCase{what,
                           request,
                           {CloseAsNative(name), AcknowledgeNotFound(), Cancel()},
                           {shown, notFound(name), again(name)},
                           std::nullopt};
    };
    const std::vector<ServiceCase> cases = {
        refused("nothing of the name", load, "none"),
        refused("a file with another filter's extension only", load, "onlybin"),
        refused("a folder of the name with the extension", load, "xdir"),
        refused("a folder of the name with the extension in another case", source, "only"),
        refused("the extension typed in another case than the folder's", source, "only.bin"),
        {"a file chosen after the refusal",
         load,
         {CloseAsNative("none"), AcknowledgeNotFound(), CloseAsNative("prog")},
         {shown, notFound("none"), again("none")},
         dir + "/prog.hdb"},
        {"a folder", load, {CloseAsNative("case.bin"), Cancel()}, {shown, again("case.bin")}, std::nullopt},
        {"a file", load, {CloseAsNative("prog")}, {shown}, dir + "/prog.hdb"},
    };
    RunThroughTheService(cases);
}

// The dialog program that runs the service's file dialog on a virtual display: the probe, with the
// request (the main program's Load File for the folder where none is given; an open, a save or a
// folder as the kind names it), under the platform theme named (an empty name: the one the
// environment gives), with a home, configuration and runtime folders of its own.
class DialogProgram {
public:
    DialogProgram(const fwtest::VirtualDisplay& display, const QString& theme, const fwtest::TestFolder& home,
                  const std::string& folder)
        : DialogProgram(display, theme, home, LoadFileRequest(folder), "open") {}
    DialogProgram(const fwtest::VirtualDisplay& display, const QString& theme, const fwtest::TestFolder& home,
                  const FileDialogRequest& request, const char* kind) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display.Name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_QPA_PLATFORMTHEME", theme);
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = QString::fromStdString(home / name);
            QDir().mkpath(path);
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(name, path);
        }
        // No accessibility bus and no session bus to wait for; GTK's settings kept in memory. GTK
        // and its libraries keep what they allocate until the end, which is no leak of the service.
        environment.insert("NO_AT_BRIDGE", "1");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        environment.insert("GSETTINGS_BACKEND", "memory");
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        process_.setProcessEnvironment(environment);
        process_.start(FW_OPEN_DIALOG_PROBE,
                       {QString::fromStdString(request.folder), QString::fromStdString(request.filter),
                        QString::fromStdString(request.defaultExtension),
                        QString::fromStdString(request.caption), kind});
        process_.waitForStarted();
    }
    ~DialogProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    DialogProgram(const DialogProgram&) = delete;
    DialogProgram& operator=(const DialogProgram&) = delete;

    bool Running() {
        // Whether it ended is looked at here, without an event loop.
        if (process_.state() != QProcess::NotRunning) {
            process_.waitForFinished(0);
        }
        return process_.state() != QProcess::NotRunning;
    }
    // Whether the last report of the line's kind (its first word) it printed about the dialog on
    // show is the line: what the dialog holds now.
    bool Shows(const std::string& line) {
        const std::string kind = line.substr(0, line.find(' ') + 1);
        std::string last;
        for (const std::string& printed : Lines()) {
            if (printed.starts_with(kind)) {
                last = printed;
            }
        }
        return last == line;
    }
    // Whether it ended, and with success.
    bool EndedWell() {
        return !Running() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    // Whether it printed its result (the folder a later dialog opens in comes last).
    bool Answered() {
        return std::ranges::any_of(Lines(),
                                   [](const std::string& line) { return line.starts_with("next folder "); });
    }
    // How many clicks on its main window it reported.
    long Clicks() { return std::ranges::count(Lines(), std::string("click")); }
    // What it printed so far, its reports about the dialog on show left out. What it wrote to its
    // errors is not part of it: GTK at times complains there of a file list it already let go when
    // its dialog is destroyed, which changes nothing the user sees (Printed() shows it).
    std::string Output() {
        std::string output;
        for (const std::string& line : Lines()) {
            if (!line.starts_with("entered ") && !line.starts_with("current ")) {
                output += line + "\n";
            }
        }
        return output;
    }
    // Everything it printed so far, for a failure's message.
    std::string Printed() {
        Lines();
        return printed_ + errors_;
    }

private:
    // The whole lines it printed so far (and what it wrote to its errors), read here without an
    // event loop.
    std::vector<std::string> Lines() {
        if (process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(0);
        }
        printed_ += process_.readAllStandardOutput().toStdString();
        errors_ += process_.readAllStandardError().toStdString();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = printed_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(printed_.substr(start, end - start));
        }
        return lines;
    }

    QProcess process_;
    std::string printed_;
    std::string errors_;
};

// The window shown with the title, other than the one left out; none where none is.
std::optional<fwtest::XWindow> ShownWindow(const fwtest::VirtualDisplay& display, const std::string& title,
                                           uint32_t other = 0) {
    for (const fwtest::XWindow& window : display.Windows()) {
        if (window.title == title && window.id != other) {
            return window;
        }
    }
    return std::nullopt;
}

// The window as shown now; none where it is not.
std::optional<fwtest::XWindow> Shown(const fwtest::VirtualDisplay& display, uint32_t id) {
    for (const fwtest::XWindow& window : display.Windows()) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

// Whether the window "above" is stacked over the window "below", both shown.
bool StackedOver(const fwtest::VirtualDisplay& display, uint32_t above, uint32_t below) {
    const std::vector<fwtest::XWindow> windows = display.Windows();
    const auto position = [&](uint32_t id) {
        return std::find_if(windows.begin(), windows.end(),
                            [id](const fwtest::XWindow& w) { return w.id == id; });
    };
    return position(above) != windows.end() && position(below) != windows.end() &&
           position(below) < position(above);
}

// Keysyms of the keys the user presses.
constexpr uint32_t kReturn = 0xff0d;
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kControl = 0xffe3;

constexpr const char* kLoadFileTitle = "Load File";
// The title of the probe's main window.
constexpr const char* kProbeTitle = "Dialog probe";

// An open dialog the tests drive on a virtual display: Qt's own, or GTK's under Qt's GTK platform
// theme. GTK's dialog reads its folder and takes a typed name in its own time, as the program
// reports: its location field names no file before the folder is read, and its Open button, and
// so Enter, does nothing until a file is selected or the name typed is taken (a moment after the
// last key), so each step waits for the dialog to hold what the user gave it.
struct DialogKind {
    const char* dialog;
    QString theme;
    std::vector<uint32_t> nameKeys;  // what shows the dialog's name field, typed before the name
    bool native;                     // reads its folder and takes a typed name in its own time
};

// Qt's own dialog, and GTK's where Qt's GTK platform theme is installed.
std::vector<DialogKind> DialogKinds(bool gtk) {
    std::vector<DialogKind> kinds = {{"Qt's own dialog", "generic", {}, false}};
    if (gtk) {
        kinds.push_back({"GTK's dialog", "gtk3", {'l'}, true});  // Ctrl+L: the location field
    }
    return kinds;
}

bool GtkThemeInstalled() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so");
}

// The folder the dialog opens in, with a file and a folder of files, its path as the dialog names it.
std::string WriteFolderToOpen(const fwtest::TestFolder& folder) {
    for (const char* name : {"A.hdb", "X.hdb", "sub/B.hdb", "sub/C.hdb"}) {
        if (QString(name).startsWith("sub/")) {
            QDir().mkpath(QString::fromStdString(folder / "sub"));
        }
        fwtest::WriteFile(folder / name, name);
    }
    return QDir::cleanPath(QString::fromStdString(folder.Path())).toStdString();
}

// Whether the program's dialog holds what the report names, waited for where the dialog takes it in
// its own time (while the program runs).
bool Holds(DialogProgram& program, const DialogKind& kind, const std::string& report) {
    return !kind.native || fwtest::WaitUntil([&] { return program.Shows(report) || !program.Running(); });
}

// Waits for the program's Load File dialog in the folder and types the name into it.
void TypeIntoTheDialog(fwtest::VirtualDisplay& display, DialogProgram& program, const DialogKind& kind,
                       const std::string& dir, const std::string& name, fwtest::XWindow& dialog,
                       const std::string& title = kLoadFileTitle) {
    std::optional<fwtest::XWindow> shown;
    ASSERT_TRUE(
        fwtest::WaitUntil([&] { return (shown = ShownWindow(display, title)) || !program.Running(); }));
    ASSERT_TRUE(shown) << program.Output();
    dialog = *shown;
    ASSERT_TRUE(Holds(program, kind, "entered " + dir) && program.Running())
        << "not in the folder: " << program.Printed();
    display.Focus(dialog.id);
    for (const uint32_t key : kind.nameKeys) {
        display.Key(key, {kControl});
    }
    display.Type(name);
}

// Presses Enter in the dialog once it holds the name typed, and waits for the box that refuses it.
void EnterForTheBox(fwtest::VirtualDisplay& display, DialogProgram& program, const DialogKind& kind,
                    const std::string& path, const fwtest::XWindow& dialog, fwtest::XWindow& box,
                    const std::string& title = kLoadFileTitle) {
    ASSERT_TRUE(Holds(program, kind, "current " + path) && program.Running())
        << "the dialog does not hold the name typed: " << program.Printed();
    display.Focus(dialog.id);
    display.Key(kReturn);
    std::optional<fwtest::XWindow> shown;
    ASSERT_TRUE(fwtest::WaitUntil(
        [&] { return (shown = ShownWindow(display, title, dialog.id)) || !program.Running(); }));
    ASSERT_TRUE(shown) << "no box: " << program.Output();
    box = *shown;
}

// Waits until the box is gone and the dialog is on show again, the program still waiting in it.
void WaitForTheDialogAgain(const fwtest::VirtualDisplay& display, DialogProgram& program,
                           const fwtest::XWindow& dialog, const fwtest::XWindow& box) {
    ASSERT_TRUE(fwtest::WaitUntil(
        [&] { return (!Shown(display, box.id) && Shown(display, dialog.id)) || !program.Running(); }));
    ASSERT_TRUE(program.Running()) << program.Output();
}

// Cancels the dialog and waits for the program to give its result. Escape ends the typing of a name
// in GTK's dialog before it cancels the dialog.
void CancelTheDialog(fwtest::VirtualDisplay& display, DialogProgram& program, const fwtest::XWindow& dialog) {
    ASSERT_TRUE(fwtest::WaitUntil([&] {
        if (Shown(display, dialog.id)) {
            display.Focus(dialog.id);
            display.Key(kEscape);
        }
        return program.Answered() || !program.Running();
    }));
    ASSERT_TRUE(program.Running()) << program.Printed();
}

// Clicks the middle of the probe's main window and waits until the probe reports the click: the
// window takes input.
void ClickTheMainWindow(fwtest::VirtualDisplay& display, DialogProgram& program) {
    const std::optional<fwtest::XWindow> main = ShownWindow(display, kProbeTitle);
    ASSERT_TRUE(main) << "the main window is not on show: " << program.Printed();
    const long before = program.Clicks();
    display.Click(main->x + main->width / 2, main->y + main->height / 2);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return program.Clicks() > before || !program.Running(); }))
        << "the main window took no click: " << program.Printed();
}

// Where the box that refuses a name stands: over Qt's own dialog, which stays on show under it; GTK's
// dialog, whose run ended on the name, is not on show while the box is, which comes over the
// program's main window.
void ExpectTheBoxPlaced(const fwtest::VirtualDisplay& display, const DialogKind& kind,
                        const fwtest::XWindow& dialog, const fwtest::XWindow& box) {
    if (!kind.native) {
        EXPECT_TRUE(StackedOver(display, box.id, dialog.id)) << "the dialog is not on show under the box";
        return;
    }
    // GTK takes the dialog off the screen in its own time, once the service ended the dialog's run.
    EXPECT_TRUE(fwtest::WaitUntil([&] { return !Shown(display, dialog.id); }))
        << "GTK's dialog is on show while the box is";
    EXPECT_TRUE(Shown(display, box.id)) << "the box went";
    const std::optional<fwtest::XWindow> main = ShownWindow(display, kProbeTitle);
    EXPECT_TRUE(main && StackedOver(display, box.id, main->id)) << "the box is not over the main window";
}

// Runs the steps on each dialog (Qt's own, GTK's where Qt's GTK platform theme is installed) for
// each name, in a dialog program of its own on the display, with the name typed into the dialog;
// then cancels the dialog and checks that nothing was returned, that a later dialog opens in the
// folder the user was in and that the program's main window takes a click. Where GTK's dialog cannot
// be tried, the test skips at the end, saying why.
void OnEachDialog(fwtest::VirtualDisplay& display, const std::vector<std::string>& names,
                  const std::function<void(const DialogKind&, DialogProgram&, const fwtest::XWindow& dialog,
                                           const std::string& path)>& steps) {
    const bool gtk = GtkThemeInstalled();
    fwtest::TestFolder folder("open-gtk");
    const std::string dir = WriteFolderToOpen(folder);
    for (const DialogKind& kind : DialogKinds(gtk)) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(kind.dialog) + ", " + name);
            fwtest::TestFolder home("open-gtk-home");
            DialogProgram program(display, kind.theme, home, dir);
            fwtest::XWindow dialog;
            ASSERT_NO_FATAL_FAILURE(TypeIntoTheDialog(display, program, kind, dir, name, dialog));
            ASSERT_NO_FATAL_FAILURE(steps(kind, program, dialog, dir + "/" + name));
            ASSERT_NO_FATAL_FAILURE(CancelTheDialog(display, program, dialog));
            EXPECT_EQ(program.Output(), "returned nothing\nnext folder " + dir + "\n");
            ASSERT_NO_FATAL_FAILURE(ClickTheMainWindow(display, program));
        }
    }
    if (!gtk) {
        GTEST_SKIP() << "Qt's GTK platform theme is not installed (scripts/setup installs it): only Qt's own "
                        "dialog was tried";
    }
}

// Load File's open dialog in a program on a virtual display, GTK's own dialog (Qt's GTK platform
// theme) and Qt's own, driven from the keyboard as a user does: a name typed for which no file is
// found, Enter, OK in the box, Enter again. The box comes over Qt's own dialog, which stays on show
// with the name; GTK's dialog is not on show while the box is, over the program's window, and comes
// back in its folder with the name typed. The second Enter refuses the name again (GTK's dialog,
// shown again with the name selected, selected its first file, which the next Enter opened).
// Cancelled then, nothing is returned, a later dialog opens in the folder the user was in, also
// after a path into another folder, and the program's window takes a click.
TEST(QtUiService, AnOpenDialogGivesNothingTheUserDidNotNameAfterARefusedName) {
    fwtest::VirtualDisplay display;
    if (!display.Why().empty()) {
        GTEST_SKIP() << display.Why();
    }
    OnEachDialog(display, {"zzz", "sub/zzz"},
                 [&](const DialogKind& kind, DialogProgram& program, const fwtest::XWindow& dialog,
                     const std::string& path) {
                     for (int enter = 1; enter <= 2; ++enter) {
                         SCOPED_TRACE(enter);
                         fwtest::XWindow box;
                         ASSERT_NO_FATAL_FAILURE(EnterForTheBox(display, program, kind, path, dialog, box));
                         ExpectTheBoxPlaced(display, kind, dialog, box);
                         display.Focus(box.id);
                         display.Key(kReturn);
                         ASSERT_NO_FATAL_FAILURE(WaitForTheDialogAgain(display, program, dialog, box));
                     }
                 });
}

// Under a window manager, the box that refuses a name stays the topmost window and answers the
// keyboard wherever the user clicks: over Qt's own dialog, after a click on the dialog's file list,
// away from the box; over the program's window where GTK's dialog is not on show while the box is,
// after a click on that window, away from the box. Enter then answers the box. (The box over GTK's
// dialog was transient for Qt's own window for the dialog, which is never on show: the click raised
// GTK's dialog over the box, and the program waited in the hidden box.)
TEST(QtUiService, TheBoxThatRefusesANameStaysOverTheOpenDialogWhereverTheUserClicks) {
    const fwtest::TestFolder managerHome("open-wm-home");  // kept until the window manager ends
    fwtest::VirtualDisplay display;
    if (!display.Why().empty()) {
        GTEST_SKIP() << display.Why();
    }
    if (const std::string why = display.StartWindowManager(managerHome.Path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    OnEachDialog(display, {"zzz"},
                 [&](const DialogKind& kind, DialogProgram& program, const fwtest::XWindow& dialog,
                     const std::string& path) {
                     fwtest::XWindow box;
                     ASSERT_NO_FATAL_FAILURE(EnterForTheBox(display, program, kind, path, dialog, box));
                     // The window under the box and the box as the window manager placed them; the
                     // click lands in the lower part of that window, clear of the box and its frame.
                     ASSERT_TRUE(display.SyncWindowManager()) << "the window manager does not answer";
                     ExpectTheBoxPlaced(display, kind, dialog, box);
                     const std::optional<fwtest::XWindow> placed =
                         kind.native ? ShownWindow(display, kProbeTitle) : Shown(display, dialog.id);
                     const std::optional<fwtest::XWindow> over = Shown(display, box.id);
                     ASSERT_TRUE(placed && over) << program.Output();
                     const int x = placed->x + placed->width * 3 / 5;
                     const int y = placed->y + placed->height * 7 / 10;
                     constexpr int kFrame = 40;
                     ASSERT_FALSE(x > over->x - kFrame && x < over->x + over->width + kFrame &&
                                  y > over->y - kFrame && y < over->y + over->height + kFrame)
                         << "the box covers the place clicked";
                     display.Click(x, y);
                     ASSERT_TRUE(display.SyncWindowManager()) << "the window manager does not answer";
                     const std::vector<fwtest::XWindow> windows = display.Windows();
                     ASSERT_TRUE(!windows.empty() && windows.back().id == box.id)
                         << "the box is not the topmost window after a click beside it";
                     // The keyboard is the box's: the window manager gave it the box, over the
                     // window clicked, which took no click while the box was up.
                     EXPECT_EQ(program.Clicks(), 0) << program.Printed();
                     display.Key(kReturn);
                     ASSERT_NO_FATAL_FAILURE(WaitForTheDialogAgain(display, program, dialog, box));
                 });
}

// Closes the dialog with Escape, given after the dialog got the keyboard, until it is gone.
void EscapeTheDialog(fwtest::VirtualDisplay& display, DialogProgram& program, const fwtest::XWindow& dialog) {
    ASSERT_TRUE(fwtest::WaitUntil([&] {
        if (Shown(display, dialog.id)) {
            display.Focus(dialog.id);
            display.Key(kEscape);
        }
        return !Shown(display, dialog.id) || !program.Running();
    }));
}

// Every road through the box that refuses a name, under a window manager, leaves the request ending
// with nothing at the user's Cancel or close and the program's window taking input as before: the
// dialog's Escape, its close by the window manager and Enter on it (the name for which no file is
// found still typed) given while the box is up, where the dialog is on show (Qt's own stays on show
// under the box and ignores its close; GTK's is not on show while the box is up); then the box's
// OK or its close by the window manager; then the dialog's Escape or its close by the window manager.
// No box is left, a click on the main window reaches the program, and the window manager's close of
// that window ends it. (With the box over GTK's live dialog, a close of the dialog then left the
// main window taking no click and no close, and an Enter there stored the refused name again, which
// came back after a later Cancel.)
TEST(QtUiService, EveryRoadThroughTheRefusalLeavesTheProgramTakingInput) {
    const fwtest::TestFolder managerHome("open-wm-home");  // kept until the window manager ends
    fwtest::VirtualDisplay display;
    if (!display.Why().empty()) {
        GTEST_SKIP() << display.Why();
    }
    if (const std::string why = display.StartWindowManager(managerHome.Path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    enum class Given { Escape, WindowManagerClose, Enter };
    enum class BoxEnd { Ok, WindowManagerClose };
    struct Road {
        const char* what;
        Given whileBoxIsUp;
        BoxEnd box;
        Given end;  // Escape or the window manager's close of the dialog
    };
    const std::vector<Road> roads = {
        {"Escape while the box is up, OK, Escape", Given::Escape, BoxEnd::Ok, Given::Escape},
        {"the window manager's close while the box is up, OK, the window manager's close",
         Given::WindowManagerClose, BoxEnd::Ok, Given::WindowManagerClose},
        {"Enter while the box is up, OK, Escape", Given::Enter, BoxEnd::Ok, Given::Escape},
        {"the box closed by the window manager, Escape", Given::Escape, BoxEnd::WindowManagerClose,
         Given::Escape},
    };
    const bool gtk = GtkThemeInstalled();
    fwtest::TestFolder folder("open-gtk");
    const std::string dir = WriteFolderToOpen(folder);
    for (const DialogKind& kind : DialogKinds(gtk)) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(kind.dialog) + ", " + road.what);
            fwtest::TestFolder home("open-gtk-home");
            DialogProgram program(display, kind.theme, home, dir);
            fwtest::XWindow dialog;
            ASSERT_NO_FATAL_FAILURE(TypeIntoTheDialog(display, program, kind, dir, "zzz", dialog));
            fwtest::XWindow box;
            ASSERT_NO_FATAL_FAILURE(EnterForTheBox(display, program, kind, dir + "/zzz", dialog, box));
            ASSERT_TRUE(display.SyncWindowManager()) << "the window manager does not answer";
            ExpectTheBoxPlaced(display, kind, dialog, box);
            // Qt's own dialog under its box passes a key given to it to the box or drops it, as the
            // keyboard moves in Qt's time: only its close is given to it.
            if (Shown(display, dialog.id) &&
                (kind.native || road.whileBoxIsUp == Given::WindowManagerClose)) {
                switch (road.whileBoxIsUp) {
                    case Given::Escape:
                        display.Focus(dialog.id);
                        display.Key(kEscape);
                        break;
                    case Given::WindowManagerClose:
                        display.CloseByWindowManager(dialog.id);
                        break;
                    case Given::Enter:
                        display.Focus(dialog.id);
                        display.Key(kReturn);
                        break;
                }
                ASSERT_TRUE(display.SyncWindowManager()) << "the window manager does not answer";
            }
            ASSERT_TRUE(Shown(display, box.id) && program.Running()) << "the box went: " << program.Printed();
            if (road.box == BoxEnd::Ok) {
                display.Focus(box.id);
                display.Key(kReturn);
            } else {
                display.CloseByWindowManager(box.id);
            }
            ASSERT_NO_FATAL_FAILURE(WaitForTheDialogAgain(display, program, dialog, box));
            if (road.end == Given::Escape) {
                ASSERT_NO_FATAL_FAILURE(EscapeTheDialog(display, program, dialog));
            } else {
                display.CloseByWindowManager(dialog.id);
            }
            ASSERT_TRUE(fwtest::WaitUntil([&] { return program.Answered() || !program.Running(); }));
            EXPECT_EQ(program.Output(), "returned nothing\nnext folder " + dir + "\n");
            ASSERT_TRUE(display.SyncWindowManager()) << "the window manager does not answer";
            EXPECT_FALSE(ShownWindow(display, kLoadFileTitle)) << "a box or a dialog is left on show";
            ASSERT_NO_FATAL_FAILURE(ClickTheMainWindow(display, program));
            const std::optional<fwtest::XWindow> main = ShownWindow(display, kProbeTitle);
            ASSERT_TRUE(main);
            display.CloseByWindowManager(main->id);
            ASSERT_TRUE(fwtest::WaitUntil([&] { return !program.Running(); }))
                << "the window manager's close did not end the program: " << program.Printed();
            EXPECT_TRUE(program.EndedWell()) << program.Printed();
        }
    }
    if (!gtk) {
        GTEST_SKIP() << "Qt's GTK platform theme is not installed (scripts/setup installs it): only Qt's own "
                        "dialog was tried";
    }
}

// A request without a caption shows the title Qt's own dialog gives itself, on whichever dialog is
// shown: "Open" for an open, "Save As" for a save, "Find Directory" for a folder; the box that
// refuses a name carries it too. (GTK's dialog showed an empty title bar.)
TEST(QtUiService, AFileDialogWithoutACaptionShowsQtsOwnTitle) {
    for (const auto& [kind, title] : std::vector<std::pair<FileDialogRequest::Kind, QString>>{
             {FileDialogRequest::Kind::Open, "Open"},
             {FileDialogRequest::Kind::Save, "Save As"},
             {FileDialogRequest::Kind::Folder, "Find Directory"}}) {
        EXPECT_EQ(platform::qt::BuildFileDialog({kind, "", "", "", "A|*.a||"})->windowTitle(), title);
    }
    fwtest::VirtualDisplay display;
    if (!display.Why().empty()) {
        GTEST_SKIP() << display.Why();
    }
    const bool gtk = GtkThemeInstalled();
    fwtest::TestFolder folder("open-gtk");
    const std::string dir = WriteFolderToOpen(folder);
    FileDialogRequest request = LoadFileRequest(dir);
    request.caption = "";
    for (const DialogKind& kind : DialogKinds(gtk)) {
        for (const auto& [name, title] : std::vector<std::pair<const char*, std::string>>{
                 {"open", "Open"}, {"save", "Save As"}, {"folder", "Find Directory"}}) {
            SCOPED_TRACE(std::string(kind.dialog) + ", " + name);
            fwtest::TestFolder home("open-gtk-home");
            DialogProgram program(display, kind.theme, home, request, name);
            std::optional<fwtest::XWindow> shown;
            ASSERT_TRUE(fwtest::WaitUntil([&] {
                return (shown = ShownWindow(display, title)) || !program.Running();
            })) << program.Printed();
            ASSERT_TRUE(shown);
            if (std::string(name) == "open") {
                fwtest::XWindow dialog;
                ASSERT_NO_FATAL_FAILURE(TypeIntoTheDialog(display, program, kind, dir, "zzz", dialog, title));
                fwtest::XWindow box;
                ASSERT_NO_FATAL_FAILURE(
                    EnterForTheBox(display, program, kind, dir + "/zzz", dialog, box, title));
                display.Focus(box.id);
                display.Key(kReturn);
                ASSERT_NO_FATAL_FAILURE(WaitForTheDialogAgain(display, program, dialog, box));
            }
            ASSERT_NO_FATAL_FAILURE(CancelTheDialog(display, program, *shown));
            EXPECT_TRUE(program.Output().starts_with("returned nothing\n")) << program.Printed();
        }
    }
    if (!gtk) {
        GTEST_SKIP() << "Qt's GTK platform theme is not installed (scripts/setup installs it): only Qt's own "
                        "dialog was tried";
    }
}

// A step for the service's question about a file that exists: a warning over the dialog whose
// default is No, answered with the button.
fwtest::ModalSteps::Step AnswerQuestion(QMessageBox::StandardButton button) {
    return [button](QWidget& window) {
        if (auto* box = qobject_cast<QMessageBox*>(&window)) {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->windowTitle(), "Save Configuration");
            EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
            EXPECT_NE(qobject_cast<QFileDialog*>(box->parentWidget()), nullptr);
        }
        fwtest::Press(button)(window);
    };
}

// The service's save dialog asks once about the name it will return, the default extension
// appended, in Qt's own dialog and where a dialog closes without Qt's checks as a native one does:
// No brings the dialog back in its folder with that name, Yes returns the path. A new name returns
// without a question, a folder never returns, and a request that does not ask takes an existing
// name as it stands. A file of the name with the extension in another letter case is the file the
// name means, asked about and returned alike.
TEST(QtUiService, SaveDialogAsksOnceBeforeItReturnsAFileThatExists) {
    fwtest::TestFolder folder("save-exists");
    fwtest::WriteFile(folder / "exist.hdb", "user data");
    fwtest::WriteFile(folder / "upper.HDB", "user data");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder / "xdir.hdb")));
    const QString dir = QDir::cleanPath(QString::fromStdString(folder.Path()));
    // The main program's Save Configuration, with a caption for the question to show.
    FileDialogRequest request{.kind = FileDialogRequest::Kind::Save,
                              .caption = "Save Configuration",
                              .folder = dir.toStdString(),
                              .filter = "Fusewright Configuration Files (*.hdb)|*.hdb||",
                              .defaultExtension = "hdb"};
    FileDialogRequest noQuestion = request;
    noQuestion.confirmReplace = false;
    const QString shown = "dialog " + dir;
    const QString question = "box exist.hdb already exists. Do you want to replace it?";
    const QString again = "dialog " + dir + "/exist.hdb";
    const std::string exist = dir.toStdString() + "/exist.hdb";
    const QString upperQuestion = "box upper.HDB already exists. Do you want to replace it?";
    const std::string upper = dir.toStdString() + "/upper.HDB";
    using fwtest::Cancel;
    using fwtest::CloseAsNative;
    using fwtest::TypeAndEnter;
    const std::vector<ServiceCase> cases = {
        {"exist, No",
         request,
         {TypeAndEnter("exist"), AnswerQuestion(QMessageBox::No), Cancel()},
         {shown, question, again},
         std::nullopt},
        {"exist.hdb, No",
         request,
         {TypeAndEnter("exist.hdb"), AnswerQuestion(QMessageBox::No), Cancel()},
         {shown, question, again},
         std::nullopt},
        {"exist, Yes",
         request,
         {TypeAndEnter("exist"), AnswerQuestion(QMessageBox::Yes)},
         {shown, question},
         exist},
        {"exist.hdb, Yes",
         request,
         {TypeAndEnter("exist.hdb"), AnswerQuestion(QMessageBox::Yes)},
         {shown, question},
         exist},
        {"No, then Yes",
         request,
         {TypeAndEnter("exist"), AnswerQuestion(QMessageBox::No), TypeAndEnter("exist"),
          AnswerQuestion(QMessageBox::Yes)},
         {shown, question, again, question},
         exist},
        {"new", request, {TypeAndEnter("new")}, {shown}, dir.toStdString() + "/new.hdb"},
        // Qt's own dialog enters the folder that the name with the extension is.
        {"xdir",
         request,
         {TypeAndEnter("xdir"), Cancel()},
         {shown, "dialog " + dir + "/xdir.hdb/xdir.hdb"},
         std::nullopt},
        {"native exist, No",
         request,
         {CloseAsNative("exist"), AnswerQuestion(QMessageBox::No), Cancel()},
         {shown, question, again},
         std::nullopt},
        {"native exist, Yes",
         request,
         {CloseAsNative("exist"), AnswerQuestion(QMessageBox::Yes)},
         {shown, question},
         exist},
        {"native xdir",
         request,
         {CloseAsNative("xdir"), Cancel()},
         {shown, "dialog " + dir + "/xdir.hdb"},
         std::nullopt},
        {"upper, No",
         request,
         {TypeAndEnter("upper"), AnswerQuestion(QMessageBox::No), Cancel()},
         {shown, upperQuestion, "dialog " + dir + "/upper.HDB"},
         std::nullopt},
        {"upper, Yes",
         request,
         {TypeAndEnter("upper"), AnswerQuestion(QMessageBox::Yes)},
         {shown, upperQuestion},
         upper},
        {"upper.hdb, Yes",
         request,
         {TypeAndEnter("upper.hdb"), AnswerQuestion(QMessageBox::Yes)},
         {shown, upperQuestion},
         upper},
        {"native upper, Yes",
         request,
         {CloseAsNative("upper"), AnswerQuestion(QMessageBox::Yes)},
         {shown, upperQuestion},
         upper},
        {"no question, exist", noQuestion, {TypeAndEnter("exist")}, {shown}, exist},
        {"no question, upper", noQuestion, {TypeAndEnter("upper")}, {shown}, upper},
        {"no question, native exist", noQuestion, {CloseAsNative("exist")}, {shown}, exist},
        {"no question, native xdir",
         noQuestion,
         {CloseAsNative("xdir"), Cancel()},
         {shown, "dialog " + dir + "/xdir.hdb"},
         std::nullopt},
    };
    RunThroughTheService(cases);
}

TEST(RecordingUi, FileDialogsAnswerFromTheScript) {
    platform::RecordingUi ui;
    platform::ScopedUiService use(ui);
    ui.AnswerDialog("/data/a.bin");
    EXPECT_EQ(platform::ShowFileDialog({FileDialogRequest::Kind::Open, "Open", "/data", "", "Bin|*.bin||"}),
              "/data/a.bin");
    EXPECT_EQ(platform::ShowFileDialog({FileDialogRequest::Kind::Save, "Save", "", "b.bin", ""}),
              std::nullopt);
    ASSERT_EQ(ui.Dialogs().size(), 2u);
    EXPECT_EQ(ui.Dialogs()[0].filter, "Bin|*.bin||");
    EXPECT_EQ(ui.Dialogs()[1].fileName, "b.bin");
}

// Counts the events of one type it receives.
class EventCounter : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 41);
    int received = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == kType) {
            ++received;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(QtUiService, EventsForOneWindowAndItsChildrenOnly) {
    EventCounter window;
    auto* child = new EventCounter(&window);
    EventCounter other;
    for (QObject* receiver :
         {static_cast<QObject*>(&window), static_cast<QObject*>(child), static_cast<QObject*>(&other)}) {
        QCoreApplication::postEvent(receiver, new QEvent(EventCounter::kType));
    }
    platform::qt::QtUiService ui;
    ui.ProcessEventsFor(&window);
    EXPECT_EQ(window.received, 1);
    EXPECT_EQ(child->received, 1);
    EXPECT_EQ(other.received, 0);
    ui.ProcessEventsFor(nullptr);
    EXPECT_EQ(other.received, 1);
}

}  // namespace
