// The generator's dialog: start-up from the settings file, the field checks as the user types,
// Export with its refusals, the generated file and the final messages, Clean Up and About.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"
#include "serialforge/AboutDlg.h"
#include "serialforge/SerialGenerator.h"
#include "serialforge/SerialforgeDlg.h"

// The font library keeps caches for the life of the process that the leak check would report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

class SerialforgeDlgTest : public ::testing::Test {
protected:
    SerialforgeDlgTest() { platform::OverrideProgramPathForTesting(folder_ / "Serialforge"); }
    ~SerialforgeDlgTest() override { platform::OverrideProgramPathForTesting(""); }

    std::unique_ptr<CSerialforgeDlg> Open() {
        auto dialog = std::make_unique<CSerialforgeDlg>(nullptr, [] { return 1u; });
        dialog->show();
        return dialog;
    }
    template <typename T = QWidget>
    static T* Control(const QWidget& dialog, int id) {
        T* control = dialog.findChild<T*>(QStringLiteral("id%1").arg(id));
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }
    static std::string Text(const QWidget& dialog, int id) {
        return Control<QLineEdit>(dialog, id)->text().toStdString();
    }
    // Replaces the field's text the way a user does, one key at a time.
    static void Type(const QWidget& dialog, int id, const char* text) {
        QLineEdit* edit = Control<QLineEdit>(dialog, id);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages())
            texts.push_back(message.caption + ": " + message.text);
        return texts;
    }
    std::string SettingsFile() const { return folder_ / "SN_SETTING.ini"; }

    fwtest::TestFolder folder_{"serialforge-dialog"};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
};

TEST_F(SerialforgeDlgTest, StartsFromTheSettingsFileOrTheDefaults) {
    {
        auto dialog = Open();
        EXPECT_EQ(dialog->windowTitle(), "Serialforge");
        EXPECT_EQ(Control<QComboBox>(*dialog, 1000)->currentText(), "32");
        EXPECT_EQ(Text(*dialog, 1001), "1E0");
        EXPECT_EQ(Text(*dialog, 1002), "20");
        EXPECT_EQ(Text(*dialog, 1003), "0");
        EXPECT_EQ(Text(*dialog, 1004), "10000000");
        EXPECT_EQ(Control<QComboBox>(*dialog, 1005)->currentText(), "Random");
        EXPECT_FALSE(Control(*dialog, 1006)->isEnabled());
        EXPECT_EQ(Text(*dialog, 1007), "10");
    }
    // Closing saved the block.
    EXPECT_NE(fwtest::ReadFile(SettingsFile()).value_or("").find("SN_END=10000000"), std::string::npos);

    fwtest::WriteFile(
        SettingsFile(),
        "[SETTING]\nSN_SIZE=8\nSN_TARGADDR=4096\nSN_SERIALTYPE=1\nSN_END=500\nSN_ACTUALSIZE=8\n");
    {
        auto dialog = Open();
        EXPECT_EQ(Control<QComboBox>(*dialog, 1000)->currentText(), "8");
        EXPECT_EQ(Text(*dialog, 1001), "1000");
        EXPECT_EQ(Text(*dialog, 1004), "500");
        EXPECT_EQ(Control<QComboBox>(*dialog, 1005)->currentText(), "Sequential");
        EXPECT_TRUE(Control(*dialog, 1006)->isEnabled());
    }
    // A stored block the checks refuse (end below start) gives way to the defaults.
    fwtest::WriteFile(SettingsFile(), "[SETTING]\nSN_STARTFROM=50\nSN_END=40\n");
    auto dialog = Open();
    EXPECT_EQ(Text(*dialog, 1003), "0");
    EXPECT_EQ(Text(*dialog, 1004), "10000000");
    EXPECT_TRUE(ui_.Messages().empty());
}

// A list stored before its end had to lie within what its actual size holds, or its last sequential
// value within the end, stays the user's: it is shown as stored and saved again, and Export refuses
// it with its reason.
TEST_F(SerialforgeDlgTest, AStoredListThatPassesItsEndIsShownAndRefusedAtExport) {
    const std::string stored =
        "[SETTING]\nSN_SERIALTYPE=1\nSN_STARTFROM=100\nSN_END=200\nSN_SEQUENTIALSTEP=10\nSN_TOTALNUMS=20\n";
    const struct {
        const char* what;
        std::string stored;
        const char* type;
        std::vector<std::pair<int, const char*>> shown;  // field, text
        std::vector<const char*> saved;                  // keys of the file saved at the close
        const char* reason;
    } cases[] = {
        {"a last sequential value past the end",
         stored,
         "Sequential",
         {{1002, "20"}, {1003, "100"}, {1004, "200"}, {1006, "10"}},
         {"SN_STARTFROM=100", "SN_END=200", "SN_SEQUENTIALSTEP=10", "SN_SERIALTYPE=1"},
         "The last sequential value, Start From + Sequential Step x (Total Numbers - 1), passes End."},
        {"an end above what two bytes hold",
         "[SETTING]\nSN_SIZE=2\nSN_ACTUALSIZE=2\nSN_TOTALNUMS=50\nSN_STARTFROM=65500\nSN_END=65600\n",
         "Random",
         {{1002, "50"}, {1003, "65500"}, {1004, "65600"}, {1007, "2"}},
         {"SN_SIZE=2", "SN_ACTUALSIZE=2", "SN_TOTALNUMS=50", "SN_STARTFROM=65500", "SN_END=65600",
          "SN_SERIALTYPE=0"},
         "End is above 65535, the most that Actual Size 2 holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        fwtest::WriteFile(SettingsFile(), c.stored);
        {
            auto dialog = Open();
            EXPECT_EQ(Control<QComboBox>(*dialog, 1005)->currentText(), c.type);
            for (const auto& [field, text] : c.shown)
                EXPECT_EQ(Text(*dialog, field), text) << field;
            EXPECT_TRUE(ui_.Messages().empty());

            Control<QPushButton>(*dialog, 1010)->click();
            EXPECT_EQ(
                Messages(),
                (std::vector<std::string>{
                    std::string("Error: The input string could be illegal, please check.\n") + c.reason}));
            EXPECT_TRUE(ui_.Dialogs().empty());
        }
        const std::string saved = fwtest::ReadFile(SettingsFile()).value_or("");
        for (const char* key : c.saved)
            EXPECT_NE(saved.find(key), std::string::npos) << key << " in " << saved;
    }

    // The same list with a rule of the earlier ones broken as well gives way to the defaults.
    fwtest::WriteFile(SettingsFile(), stored + "SN_ACTUALSIZE=33\n");
    auto dialog = Open();
    EXPECT_EQ(dialog->Settings(), serialforge::SerialSettings());
    EXPECT_EQ(Text(*dialog, 1003), "0");
}

TEST_F(SerialforgeDlgTest, FieldsAreCheckedAsTheyAreTyped) {
    auto dialog = Open();
    Type(*dialog, 1001, "1f0a");
    EXPECT_EQ(Text(*dialog, 1001), "1F0A");
    EXPECT_TRUE(ui_.Messages().empty());

    Type(*dialog, 1001, "G");
    Control<QLineEdit>(*dialog, 1002)->setText("5");
    QTest::keyClick(Control<QLineEdit>(*dialog, 1002), Qt::Key_Backspace);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Error: The input string of Target Address is illegal, please check.",
                              "Error: The input string of \"Total Numbers\" is illegal, please check.",
                          }));
    EXPECT_EQ(ui_.Messages()[0].flags, platform::MB_ICONEXCLAMATION);
}

TEST_F(SerialforgeDlgTest, ExportWritesTheListAndReportsIt) {
    auto dialog = Open();
    Control<QComboBox>(*dialog, 1000)->setCurrentText("2");
    Control<QComboBox>(*dialog, 1005)->setCurrentIndex(1);
    Type(*dialog, 1002, "3");
    Type(*dialog, 1004, "100");
    Type(*dialog, 1006, "5");
    Type(*dialog, 1007, "2");
    const std::string path = folder_ / "FusewrightSN.csv";
    ui_.AnswerDialog(path);
    Control<QPushButton>(*dialog, 1010)->click();

    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(ui_.Dialogs()[0].kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(ui_.Dialogs()[0].fileName, "FusewrightSN");
    EXPECT_EQ(ui_.Dialogs()[0].filter, "Comma separated values (*.csv)|*.csv||");
    EXPECT_EQ(ui_.Dialogs()[0].defaultExtension, "csv");
    EXPECT_TRUE(dialog->IsGenerating());
    EXPECT_FALSE(Control(*dialog, 1010)->isEnabled());
    dialog->FinishGeneration();

    EXPECT_EQ(fwtest::ReadFile(path), "2\n1E0\n1\n2\n1001\n0000\n0005\n000A\n");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Done: Genetate the serial number sueccess."}));
    EXPECT_EQ(Control<QProgressBar>(*dialog, 1011)->value(), 100);
    EXPECT_FALSE(dialog->IsGenerating());
    EXPECT_TRUE(Control(*dialog, 1010)->isEnabled());
    EXPECT_TRUE(Control(*dialog, 1006)->isEnabled());
    EXPECT_EQ(dialog->Settings().dwTotalNumbers, 3u);

    // Clean Up shows the defaults again.
    Control<QPushButton>(*dialog, 1009)->click();
    EXPECT_EQ(Text(*dialog, 1002), "20");
    EXPECT_EQ(Control<QComboBox>(*dialog, 1000)->currentText(), "32");
    EXPECT_EQ(dialog->Settings(), serialforge::SerialSettings());
}

TEST_F(SerialforgeDlgTest, RefusalsAndFailures) {
    auto dialog = Open();
    // A range that cannot hold the count: refused before any file is chosen.
    Type(*dialog, 1004, "10");
    Control<QPushButton>(*dialog, 1010)->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Error: The input string could be illegal, please check.\n"
                              "The range from Start From to End holds fewer values than Total Numbers."}));
    EXPECT_TRUE(ui_.Dialogs().empty());

    // A field that fails at Export stops it with its message.
    ui_.Clear();
    Control<QLineEdit>(*dialog, 1003)->setText("x");
    Control<QPushButton>(*dialog, 1010)->click();
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string>{"Error: The input string of \"Start From\" is illegal, please check."}));
    EXPECT_TRUE(ui_.Dialogs().empty());

    // A file that cannot be written is a failure, never a success.
    ui_.Clear();
    Type(*dialog, 1003, "0");
    Type(*dialog, 1004, "1000");
    const std::string unwritable = folder_ / "missing/list.csv";
    ui_.AnswerDialog(unwritable);
    Control<QPushButton>(*dialog, 1010)->click();
    dialog->FinishGeneration();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Error: Genetate the serial number fail. The serial number list cannot be written to " +
                  unwritable + ": " + std::strerror(ENOENT) + "."}));

    // Repeated serial texts: the failure state and no file. One byte holds 256 texts, of which the
    // draws give 192 at the most.
    ui_.Clear();
    Control<QComboBox>(*dialog, 1000)->setCurrentText("2");
    Type(*dialog, 1002, "200");
    Type(*dialog, 1004, "255");
    Type(*dialog, 1007, "1");
    ui_.AnswerDialog(folder_ / "list.csv");
    Control<QPushButton>(*dialog, 1010)->click();
    dialog->FinishGeneration();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Error: Genetate the serial number fail. Please check the settings and re-generate it."}));
    EXPECT_FALSE(fwtest::ReadFile(folder_ / "list.csv").has_value());
    EXPECT_TRUE(Control(*dialog, 1010)->isEnabled());
}

TEST_F(SerialforgeDlgTest, AboutShowsTheNameAndVersion) {
    // The test program carries a version record; the dialog sees it as its own program file, from
    // the test's folder, so that its settings file is written there and nowhere other tests look.
    const platform::VersionRecord version = platform::FileVersion();
    std::filesystem::remove(folder_ / "Serialforge");
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), folder_ / "Serialforge");
    std::string expected = std::string("V").append(std::to_string(version.major)).append(".");
    expected.append(std::to_string(version.minor)).append(".").append(std::to_string(version.build));
    if (version.revision != 0)
        expected.append(".").append(std::to_string(version.revision));
    EXPECT_EQ(serialforge::GetVersionText(), expected);

    auto dialog = Open();
    QAction* about = dialog->findChild<QAction*>("ID_16");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "About Serial Number Generator");
    about->trigger();
    auto* box = dialog->findChild<QDialog*>("id105");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "About Serial Number Generator");
    EXPECT_EQ(Control<QLabel>(*box, 1012)->text().toStdString(), "Serial Number Generator " + expected);

    dialog.reset();
    EXPECT_TRUE(fwtest::ReadFile(SettingsFile()).has_value());
    platform::OverrideProgramPathForTesting(folder_ / "elsewhere/Serialforge");
    EXPECT_EQ(serialforge::GetVersionText(), "");  // no program file there
}

}  // namespace
