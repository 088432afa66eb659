// The ZT100 tool: blocks of every body, reading a block back, the option file and the patched
// image, and the dialog from a value change to the saved file.
#include <QComboBox>
#include <QTabWidget>
#include <filesystem>
#include <random>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt100/ZT100Block.h"
#include "option_tools/zt100/ZT100PageWnd.h"
#include "option_tools/zt100/ZT100_OptionToolDlg.h"
#include "platform/Profile.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/testing/ModalSteps.h"
#include "platform/testing/Deadline.h"

namespace optiontest {
namespace {

using namespace zt100;

Bytes AsBytes(const Block& block) {
    return Bytes(block.begin(), block.end());
}

TEST(ZT100BlockTest, BlocksOfTheBodies) {
    auto allZero = [](int body) {
        Values v = DefaultValues();
        v.body = body;
        return v;
    };
    Values regulatorOn = allZero(0);
    regulatorOn.pages[0].regulator = 1;
    regulatorOn.pages[0].voltage = 2;  // "10:2.7V"
    Values commonOnes = allZero(1);
    commonOnes.common.select32k = commonOnes.common.watchdog = commonOnes.common.lvr =
        commonOnes.common.security = 1;
    Values pinsOne = allZero(2);
    std::fill(pinsOne.pages[2].pins.begin(), pinsOne.pages[2].pins.end(), 1);
    const struct {
        const char* name;
        Values values;
        const char* expected;
    } cases[] = {
        {"ZT100B all 0", allZero(1), "02 07 3F C0 0C C0 C0 0F FE FF FF FF FF FF FF 5A"},
        {"ZT100E all 0", allZero(4), "05 07 3F C0 0C C0 C0 0F FE FF FF FF FF FF FF 5A"},
        {"ZT100A all 0", allZero(0), "00 0F 1F 00 03 E0 FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100A 2.7V", regulatorOn, "00 8E 1F 00 03 E0 FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100C all 0", allZero(2), "03 0F 7F 00 0F FF FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100C pins 1", pinsOne, "03 0F FF FF FF FF FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100D all 0", allZero(3), "04 0F FF 00 03 FF FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100F", allZero(5), "07 0F FF FF FF FF FF FF FE FF FF FF FF FF FF 5A"},
        {"ZT100B common 1", commonOnes, "02 77 3F C0 0C C0 C0 0F FF FF FF FF FF FF FF 5A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(AsBytes(BuildBlock(c.values))), c.expected) << c.name;
    }
}

TEST(ZT100BlockTest, ReadingABlockBackRestoresTheValuesOfEveryBody) {
    std::mt19937 random(7);
    for (int body = 0; body < kBodyCount; ++body) {
        for (int round = 0; round < 20; ++round) {
            Values values = DefaultValues();
            values.body = body;
            values.common.select32k = static_cast<int>(random() & 1);
            values.common.watchdog = static_cast<int>(random() & 1);
            values.common.lvr = static_cast<int>(random() & 1);
            values.common.security = static_cast<int>(random() & 1);
            PageValues& page = values.pages[static_cast<size_t>(body)];
            for (int& pin : page.pins) {
                pin = static_cast<int>(random() & 1);
            }
            page.regulator = static_cast<int>(random() & 1);
            page.voltage = static_cast<int>(random() & 3);
            page.pwmDac = static_cast<int>(random() & 1);
            ApplyPageRules(PageOf(body), page);
            if (PageOf(body) != PageKind::A) {
                page.regulator = page.voltage = 0;
            }
            if (PageOf(body) != PageKind::B) {
                page.pwmDac = 0;
            }

            Values read = DefaultValues();
            ASSERT_TRUE(ReadBlock(BuildBlock(values), read));
            EXPECT_EQ(read.body, body);
            EXPECT_EQ(read.common.select32k, values.common.select32k);
            EXPECT_EQ(read.common.watchdog, values.common.watchdog);
            EXPECT_EQ(read.common.lvr, values.common.lvr);
            EXPECT_EQ(read.common.security, values.common.security);
            const PageValues& got = read.pages[static_cast<size_t>(body)];
            EXPECT_EQ(got.pins, page.pins) << kBodyNames[body];
            EXPECT_EQ(got.regulator, page.regulator) << kBodyNames[body];
            EXPECT_EQ(got.voltage, page.voltage) << kBodyNames[body];
            EXPECT_EQ(got.pwmDac, page.pwmDac) << kBodyNames[body];
        }
    }
}

TEST(ZT100BlockTest, AnUnknownBodyCodeUpdatesOnlyTheCommonOptions) {
    for (uint8_t code : {1, 6, 8, 15}) {
        Values values = DefaultValues();
        values.body = 3;
        Block block = BuildBlock(values);
        block[0] = static_cast<uint8_t>((block[0] & 0xF0) | code);
        block[1] |= 0x70;  // common options 1
        block[3] = 0xFF;   // would set the ZT100D pins
        EXPECT_FALSE(ReadBlock(block, values));
        EXPECT_EQ(values.body, 3);
        EXPECT_EQ(values.common.watchdog, 1);
        EXPECT_EQ(values.pages[3].pins, DefaultPage(PageKind::D).pins);
    }
}

TEST(ZT100BlockTest, PortPinsResetTheirLcdLineAndADisabledRegulatorItsVoltage) {
    PageValues b = DefaultPage(PageKind::B);
    std::fill(b.pins.begin(), b.pins.end(), 1);
    ApplyPageRules(PageKind::B, b);
    for (const auto& [use, line] : LcdLinePairs()) {
        EXPECT_EQ(b.pins[line], 0);
        EXPECT_EQ(PinGroups(PageKind::B)[line].firstId,
                  PinGroups(PageKind::B)[use].firstId + 12 - (use >= 14 ? 4 : 0));
    }
    PageValues a = DefaultPage(PageKind::A);
    a.voltage = 3;
    ApplyPageRules(PageKind::A, a);
    EXPECT_EQ(a.voltage, 0);
}

TEST(ZT100BlockTest, OptionFilesAndPatchedImages) {
    Values values = DefaultValues();
    values.body = 1;
    const Block block = BuildBlock(values);
    const Bytes file = OptionFile(block);
    ASSERT_EQ(file.size(), 0x4800u);
    Bytes expected(0x4800, 0xFF);
    std::copy(block.begin(), block.end(), expected.begin() + 0x47F0);
    EXPECT_EQ(file, expected);

    // A short image grows to 0x4800 bytes with 0x00 up to the block.
    Bytes shortImage = Pattern(0x100);
    Bytes grown = shortImage;
    grown.resize(0x4800, 0x00);
    std::copy(block.begin(), block.end(), grown.begin() + 0x47F0);
    EXPECT_EQ(PatchImage(shortImage, block), grown);
    // A long image keeps every other byte.
    Bytes longImage = Pattern(0x8000);
    Bytes patched = longImage;
    std::copy(block.begin(), block.end(), patched.begin() + 0x47F0);
    EXPECT_EQ(PatchImage(longImage, block), patched);

    Block read{};
    EXPECT_TRUE(BlockOfFile(patched, read));
    EXPECT_EQ(read, block);
    EXPECT_FALSE(BlockOfFile(Bytes(0x47FF, 0xFF), read));
}

class ZT100DialogTest : public ToolTest {
protected:
    std::string Ini() const { return ProgramFolder() + "ZT100Option.ini"; }
    static int Body(const CZT100_OptionToolDlg& dialog) {
        return Control<QComboBox>(dialog, 1013)->currentIndex();
    }
    static int Tab(const CZT100_OptionToolDlg& dialog) {
        return Control<QTabWidget>(dialog, 1193)->currentIndex();
    }
};

TEST_F(ZT100DialogTest, OpensOnTheBodyOfTheSettingsFile) {
    const struct {
        const char* stored;
        int body;
    } cases[] = {{"3", 3}, {"5", 5}, {"6", 0}, {"03", 0}, {"x", 0}};
    for (const auto& c : cases) {
        platform::WritePrivateProfileString("Which_Body", "Body_Name", c.stored, Ini().c_str());
        CZT100_OptionToolDlg dialog;
        dialog.show();
        EXPECT_EQ(Body(dialog), c.body) << c.stored;
        EXPECT_EQ(Tab(dialog), c.body) << c.stored;
    }
    // The combo and the tabs follow each other.
    CZT100_OptionToolDlg dialog;
    Control<QTabWidget>(dialog, 1193)->setCurrentIndex(2);
    EXPECT_EQ(Body(dialog), 2);
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(4);
    EXPECT_EQ(Tab(dialog), 4);
}

TEST_F(ZT100DialogTest, ExitKeepsTheBodyAndThePaths) {
    CZT100_OptionToolDlg dialog;
    dialog.show();
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(4);
    Control<QLineEdit>(dialog, 1003)->setText("/w/image.bin");
    Control<QLineEdit>(dialog, 1009)->setText("/w/option.opt");
    Click(dialog, 2);
    EXPECT_EQ(platform::ProfileString("Which_Body", "Body_Name", "", Ini()), "4");
    EXPECT_EQ(platform::ProfileString("Source_File_Name", "File_Name", "", Ini()), "/w/image.bin");
    EXPECT_EQ(platform::ProfileString("Option_File_Name", "File_Name", "", Ini()), "/w/option.opt");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ZT100DialogTest, AValueChangeReachesTheImageThenComesBackFromIt) {
    const std::string image = Path("image.bin");
    WriteBytes(image, Pattern(0x6000));
    CZT100_OptionToolDlg dialog;
    dialog.show();
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(1);
    Control<QLineEdit>(dialog, 1003)->setText(QString::fromStdString(image));
    Click(*dialog.Page(1), 1121);  // "1:PB[5]": its LCD line goes back to COM and is disabled
    Click(*dialog.Page(1), 1178);  // "1:PWM audio out"
    Click(dialog, 1028);           // Watchdog "1 : Enable"
    EXPECT_FALSE(Control<QAbstractButton>(*dialog.Page(1), 1133)->isEnabled());
    Click(dialog, 1225);

    Values expected = DefaultValues();
    expected.body = 1;
    expected.common.watchdog = 1;
    expected.pages[1].pins[2] = 1;
    expected.pages[1].pwmDac = 1;
    Bytes patched = Pattern(0x6000);
    const Block block = BuildBlock(expected);
    std::copy(block.begin(), block.end(), patched.begin() + 0x47F0);
    EXPECT_EQ(fwtest::ReadBytes(image), patched);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Save option to ==> " + image + " successfully"});

    // Back to the defaults on another body, then read from the image.
    Click(dialog, 1027);
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(0);
    Click(dialog, 1222);
    EXPECT_EQ(Body(dialog), 1);
    EXPECT_TRUE(Checked(dialog, 1028));
    EXPECT_TRUE(Checked(*dialog.Page(1), 1121));
    EXPECT_TRUE(Checked(*dialog.Page(1), 1178));
}

TEST_F(ZT100DialogTest, TheOptionFileAndTheNewImage) {
    const std::string source = Path("source.bin");
    WriteBytes(source, Pattern(0x100));
    CZT100_OptionToolDlg dialog;
    dialog.show();
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(5);
    Control<QLineEdit>(dialog, 1003)->setText(QString::fromStdString(source));
    Control<QLineEdit>(dialog, 1009)->setText(QString::fromStdString(Path("option.opt")));
    Click(dialog, 1016);
    Values values = DefaultValues();
    values.body = 5;
    EXPECT_EQ(fwtest::ReadBytes(Path("option.opt")), OptionFile(BuildBlock(values)));

    ui_.AnswerDialog(Path("new.bin"));
    Click(dialog, 1017);
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(ui_.Dialogs()[0].kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(fwtest::ReadBytes(Path("new.bin")), PatchImage(Pattern(0x100), BuildBlock(values)));
    EXPECT_EQ(fwtest::ReadBytes(source), Pattern(0x100));
    EXPECT_EQ(Texts().back(), "Save option to ==> " + Path("new.bin") + " successfully");

    // Read back from the option file: another body's block changes the body.
    Control<QComboBox>(dialog, 1013)->setCurrentIndex(0);
    Click(dialog, 1219);
    EXPECT_EQ(Body(dialog), 5);
}

// The option file's browse takes a file that exists, typed with its extension or without, and asks
// nothing: the tool reads that file as well as writes it. Qt's own dialog, through the service.
TEST_F(ZT100DialogTest, TheOptionFileBrowseTakesAnExistingFileWithoutAQuestion) {
    const std::string option = Path("option.opt");
    WriteBytes(option, Pattern(0x10));
    // In a child process: the dialog's event loop paints, and Qt paints with threads of a pool that
    // stay, which a test that forks later would copy without them, its painting left waiting.
    const int exitCode = fwtest::ExitCodeWithin(120, [&] {
        CZT100_OptionToolDlg dialog;
        dialog.show();
        platform::qt::QtUiService qt;
        platform::ScopedUiService useQt(qt);
        for (const std::string& typed : {Path("option"), option}) {
            SCOPED_TRACE(typed);
            Control<QLineEdit>(dialog, 1009)->clear();
            fwtest::ModalSteps steps({fwtest::TypeAndEnter(QString::fromStdString(typed))});
            Click(dialog, 1010);
            EXPECT_TRUE(steps.Done());
            EXPECT_EQ(steps.Met().size(), 1);
            EXPECT_TRUE(steps.Met().value(0).startsWith("dialog ")) << steps.Met().join('|').toStdString();
            EXPECT_EQ(Text(dialog, 1009), option);
        }
        return 0;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(fwtest::ReadBytes(option), Pattern(0x10));
}

// The image dialogs take a typed name as the file of that name with the images' extension in any
// letter case: the source browse takes it, and the new image's save asks once before it replaces
// it, leaving no second file of the name; a new name takes the extension as the filter spells it.
// Qt's own dialogs, through the service.
TEST_F(ZT100DialogTest, TheImageDialogsTakeTheExtensionInAnyCase) {
    const std::string source = Path("source.bin");
    WriteBytes(source, Pattern(0x100));
    for (const char* name : {"low.bin", "Mixed.Bin", "UP.BIN"}) {
        WriteBytes(Path(name), Pattern(0x20, 9));
    }
    // In a child process, for the reason the option file's browse gives.
    const int exitCode = fwtest::ExitCodeWithin(120, [&] {
        CZT100_OptionToolDlg dialog;
        dialog.show();
        Control<QComboBox>(dialog, 1013)->setCurrentIndex(5);
        platform::qt::QtUiService qt;
        platform::ScopedUiService useQt(qt);
        {
            const fwtest::ModalSteps steps({fwtest::TypeAndEnter(QString::fromStdString(Path("UP")))});
            Click(dialog, 1004);
            EXPECT_TRUE(steps.Done());
            EXPECT_EQ(Text(dialog, 1003), Path("UP.BIN"));
        }
        Control<QLineEdit>(dialog, 1003)->setText(QString::fromStdString(source));
        // A name beside a file of it in another case, and a new name, which takes the extension as
        // the filter spells it.
        const struct {
            const char* typed;
            std::string file;
            bool asked;
        } saves[] = {{"low", "low.bin", true}, {"Mixed", "Mixed.Bin", true}, {"new", "new.Bin", false}};
        for (const auto& save : saves) {
            SCOPED_TRACE(save.typed);
            std::vector<fwtest::ModalSteps::Step> answers{
                fwtest::TypeAndEnter(QString::fromStdString(Path(save.typed)))};
            QStringList boxes;
            if (save.asked) {
                answers.push_back(fwtest::Press(QMessageBox::Yes));
                boxes << QString::fromStdString("box " + save.file +
                                                " already exists. Do you want to replace it?");
            }
            answers.push_back(fwtest::Press(QMessageBox::Ok));
            boxes << QString::fromStdString("box Save option to ==> " + Path(save.file) + " successfully");
            const fwtest::ModalSteps steps(answers);
            Click(dialog, 1017);
            EXPECT_TRUE(steps.Done());
            EXPECT_EQ(steps.Met().mid(1), boxes);
        }
        return 0;
    });
    EXPECT_EQ(exitCode, 0);
    Values values = DefaultValues();
    values.body = 5;
    for (const char* name : {"low.bin", "Mixed.Bin", "new.Bin"}) {
        EXPECT_EQ(fwtest::ReadBytes(Path(name)), PatchImage(Pattern(0x100), BuildBlock(values))) << name;
    }
    EXPECT_EQ(fwtest::ReadBytes(Path("UP.BIN")), Pattern(0x20, 9));
    EXPECT_FALSE(std::filesystem::exists(Path("low.Bin")));
    EXPECT_FALSE(std::filesystem::exists(Path("Mixed.bin")));
    EXPECT_FALSE(std::filesystem::exists(Path("new.bin")));
}

TEST_F(ZT100DialogTest, FailuresShowNoSuccess) {
    CZT100_OptionToolDlg dialog;
    dialog.show();
    // No source: a message, then the source browse.
    Click(dialog, 1225);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please select binary file."});
    EXPECT_EQ(ui_.Dialogs().size(), 1u);
    ui_.Clear();

    Control<QLineEdit>(dialog, 1003)->setText(QString::fromStdString(Path("missing.bin")));
    Click(dialog, 1222);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Sorry! Don't Have  Bin File !"});
    ui_.Clear();

    // An unreadable source leaves an existing file of the new name alone, and nothing is shown.
    WriteBytes(Path("old.bin"), Pattern(32));
    ui_.AnswerDialog(Path("old.bin"));
    Click(dialog, 1017);
    EXPECT_EQ(fwtest::ReadBytes(Path("old.bin")), Pattern(32));
    Click(dialog, 1225);
    EXPECT_FALSE(std::filesystem::exists(Path("missing.bin")));
    // An option file in a missing folder.
    Control<QLineEdit>(dialog, 1009)->setText(QString::fromStdString(Path("no/option.opt")));
    Click(dialog, 1016);
    EXPECT_TRUE(Texts().empty());

    // A short option file is not read back.
    WriteBytes(Path("short.opt"), Bytes(0x47FF, 0x00));
    Control<QLineEdit>(dialog, 1009)->setText(QString::fromStdString(Path("short.opt")));
    Click(dialog, 1219);
    EXPECT_EQ(Body(dialog), 0);
    EXPECT_TRUE(Checked(dialog, 1024));
}

// An image longer than any a writer holds: its block is read back, but it is neither rewritten nor
// copied, and nothing of it beyond the block is read.
TEST_F(ZT100DialogTest, AFileLongerThanAnyImageGivesItsBlockAndIsNeverCopied) {
    Values values = DefaultValues();
    values.body = 3;
    values.common.watchdog = 1;
    const Bytes head = PatchImage(Pattern(0x100), BuildBlock(values));
    const std::string huge = Path("huge.bin");
    WriteSparse(huge, head, kHugeFileSize);
    const auto work = [&] {
        CZT100_OptionToolDlg dialog;
        dialog.show();
        Control<QLineEdit>(dialog, 1003)->setText(QString::fromStdString(huge));
        Click(dialog, 1222);
        const bool read = Body(dialog) == 3 && Checked(dialog, 1028);
        Click(dialog, 1027);  // a change that a save would write
        Click(dialog, 1225);
        ui_.AnswerDialog(Path("new.bin"));
        Click(dialog, 1017);
        return read && Texts().empty();
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(work, 64), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(Path("new.bin")));
    EXPECT_EQ(std::filesystem::file_size(huge), kHugeFileSize);
    optiontools::ImageFile image;
    ASSERT_TRUE(optiontools::ReadImage(huge, image, head.size()));
    EXPECT_EQ(image.bytes, head);
}

}  // namespace
}  // namespace optiontest
