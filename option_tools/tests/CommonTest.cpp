// The helpers every option tool uses: the converted-copy name, the command-line path, the
// same-file test, bounded reads and whole-file replacement, and the About entry.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt100/ZT100_OptionToolDlg.h"
#include "option_tools/zt200/ZT200_OptionToolDlg.h"
#include "option_tools/zt300/ZT300_OptionToolDlg.h"
#include "option_tools/zt400/ZT400_OptionToolDlg.h"
#include "option_tools/zt500/ZT500OptionDlg.h"
#include "platform/qt/testing/FieldGeometry.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/SaveFaults.h"

namespace optiontest {
namespace {

using optiontools::CommandLinePath;
using optiontools::OtpOutputName;

// The cut falls at the first ".bin" anywhere in the path, even in a folder name: "C:\a.bin\b.bin"
// is cut after "C:\a". Whatever follows the match is lost, as with ".bak", and without a match the
// source's folder is lost too.
TEST(OtpOutputNameTest, CutsBeforeTheFirstBinInAnyCase) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"C:\\Work\\Demo.BIN", "C:\\Work\\Demo_OTP.bin"},
        {"/work/Demo.bin", "/work/Demo_OTP.bin"},
        {"C:\\a.bin\\b.bin", "C:\\a_OTP.bin"},
        {"/work/x.Bin.bak", "/work/x_OTP.bin"},
        {"C:\\Work\\Demo.hex", "_OTP.bin"},
        {"", "_OTP.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OtpOutputName(c.source), c.expected) << c.source;
    }
}

TEST(CommandLinePathTest, JoinsTheArgumentsWithBlanks) {
    const char* none[] = {"tool"};
    EXPECT_EQ(CommandLinePath(1, none), "");
    const char* whole[] = {"tool", "/w/my image.bin"};
    EXPECT_EQ(CommandLinePath(2, whole), "/w/my image.bin");
    const char* split[] = {"tool", "/w/my", "", "\"image\".bin"};
    // The empty argument still brings its own blank, so two blanks stand between the pieces, and
    // quotation marks pass through unchanged.
    EXPECT_EQ(CommandLinePath(4, split), "/w/my  \"image\".bin");
}

class FileHelpersTest : public ToolTest {};

TEST_F(FileHelpersTest, SameFileFollowsTheFileNotTheText) {
    const std::string a = Path("a.bin");
    WriteBytes(a, Pattern(16));
    // Same bytes as a.bin under a name differing only in case, so a comparison by content or by
    // case-folded name would wrongly call them one file.
    WriteBytes(Path("A.BIN"), Pattern(16));
    std::filesystem::create_symlink(a, Path("link.bin"));
    std::filesystem::create_hard_link(a, Path("hard.bin"));
    EXPECT_TRUE(optiontools::SameFile(a, a));
    EXPECT_TRUE(optiontools::SameFile(a, folder_.Path() + "/./a.bin"));
    EXPECT_TRUE(optiontools::SameFile(a, Path("link.bin")));
    EXPECT_TRUE(optiontools::SameFile(a, Path("hard.bin")));
    EXPECT_FALSE(optiontools::SameFile(a, Path("A.BIN")));  // another file on this system
    EXPECT_FALSE(optiontools::SameFile(a, Path("missing.bin")));
    // Equal text is not enough: a path that names no file is not even the same as itself.
    EXPECT_FALSE(optiontools::SameFile(Path("missing.bin"), Path("missing.bin")));
}

// Runs both readers over one image variable, so each call also has to replace what the previous
// one left there.
TEST_F(FileHelpersTest, ReadImageReadsNoMoreThanTheLimitAndKnowsTheWholeSize) {
    WriteBytes(Path("image.bin"), Pattern(0x1000));
    optiontools::ImageFile image;
    ASSERT_TRUE(optiontools::ReadImage(Path("image.bin"), image, 0x100));
    EXPECT_EQ(image.size, 0x1000u);
    const Bytes whole = Pattern(0x1000);
    EXPECT_EQ(image.bytes, Bytes(whole.begin(), whole.begin() + 0x100));
    ASSERT_TRUE(optiontools::ReadWholeImage(Path("image.bin"), image));
    EXPECT_EQ(image.bytes, Pattern(0x1000));
    // A folder can be opened for reading on Linux, but it is not a regular file and must be
    // refused.
    EXPECT_FALSE(optiontools::ReadImage(folder_.Path(), image, 0x100));
    EXPECT_FALSE(optiontools::ReadWholeImage(Path("missing.bin"), image));
    // A fifo in the image's place is refused at once, not waited for.
    ASSERT_EQ(mkfifo(Path("fifo.bin").c_str(), 0600), 0);
    // Opening a fifo for reading normally waits for a writer, so the read runs under a time limit
    // of 5 and a hang shows up as a failure.
    EXPECT_TRUE(fwtest::AnswersWithin(5, [&] {
        optiontools::ImageFile fifo;
        return !optiontools::ReadWholeImage(Path("fifo.bin"), fifo);
    }));

    // A file longer than any image is not read whole; its first bytes still are.
    WriteSparse(Path("long.bin"), Pattern(0x10), optiontools::kLargestImageSize + 1);
    // One byte over the largest size is enough for a refusal, and the image must come back empty.
    EXPECT_FALSE(optiontools::ReadWholeImage(Path("long.bin"), image));
    EXPECT_TRUE(image.bytes.empty());
    ASSERT_TRUE(optiontools::ReadImage(Path("long.bin"), image, 0x10));
    EXPECT_EQ(image.bytes, Pattern(0x10));
    // The size is the file's full length although only 0x10 bytes were read, which lets a tool
    // judge a file it does not hold whole.
    EXPECT_EQ(image.size, optiontools::kLargestImageSize + 1);
}

TEST_F(FileHelpersTest, AFailedReplacementLeavesTheOldFile) {
    const std::string target = Path("out.bin");
    WriteBytes(target, Pattern(8));
    // The new content is shorter than the old, so a leftover tail of the eight bytes would show in
    // the comparison.
    ASSERT_TRUE(optiontools::ReplaceFile(target, Pattern(4, 9)));
    EXPECT_EQ(fwtest::ReadBytes(target), Pattern(4, 9));
    // Two ways to fail: the parent folder does not exist, and the target is itself a folder, which
    // must still be one afterwards.
    EXPECT_FALSE(optiontools::ReplaceFile(Path("no/such/folder/out.bin"), Pattern(4)));
    std::filesystem::create_directory(Path("folder.bin"));
    EXPECT_FALSE(optiontools::ReplaceFile(Path("folder.bin"), Pattern(4)));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder.bin")));
    // No temporary file is left beside the target.
    EXPECT_EQ(fwtest::FolderEntries(folder_.Path()),
              (std::vector<std::string>{"bin", "folder.bin", "out.bin"}));
}

TEST_F(FileHelpersTest, ReplacementSurvivesKillsAFullDiskAndAFolderThatRefusesNewFiles) {
    fwtest::ExpectSaveSurvivesFaults(
        [](const std::string& path) { return optiontools::ReplaceFile(path, Pattern(0x3000)); }, "out.bin");
    // A file that may be written in a folder that may not, on a full disk: never written in place.
    fwtest::FullFolder full;
    // The order matters: the old file has to exist before the disk is filled and the folder stops
    // taking new files.
    WriteBytes(full / "out.bin", Pattern(8));
    full.Fill();
    full.RefuseNewFiles();
    EXPECT_FALSE(optiontools::ReplaceFile(full / "out.bin", Pattern(0x3000)));
    // The old eight bytes must survive, although the file itself could have been opened and
    // overwritten.
    EXPECT_EQ(fwtest::ReadBytes(full / "out.bin"), Pattern(8));
    EXPECT_EQ(full.Entries(), std::vector<std::string>{"out.bin"});
}

class ToolFrameTest : public ToolTest {};

TEST_F(ToolFrameTest, TheAboutEntryEndsTheMenuBehindASeparatorAndOpensTheAboutBox) {
    QDialog dialog;
    // The texts follow the order of ToolTexts' fields. The last one moves the Exit button from its
    // default id 2 to 3, which the checks below look up.
    optiontools::SetUpToolDialog(dialog,
                                 {"Caption", "Tool", "&About Tool...", "About Tool", "Tool Version 1.0", 3});
    const QList<QAction*> actions = dialog.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->objectName(), "ID_16");
    EXPECT_EQ(actions[1]->text(), "&About Tool...");
    EXPECT_EQ(dialog.windowTitle(), "Caption");
    // The dialog has not been shown yet, so isVisible would be false for both buttons; isHidden
    // tells the one hidden on purpose from the other.
    EXPECT_TRUE(Control<QAbstractButton>(dialog, 1)->isHidden());
    EXPECT_FALSE(Control<QAbstractButton>(dialog, 3)->isHidden());

    std::string version;
    // The runner stands in for exec, so triggering the action returns at once. The version has to
    // be read inside it, because the About box is a local of the action's handler and is gone when
    // trigger returns.
    optiontools::SetModalRunnerForTesting([&](QDialog& box) {
        modalCaptions_.push_back(box.windowTitle().toStdString());
        version = box.findChild<QLabel*>("version")->text().toStdString();
        return static_cast<int>(QDialog::Accepted);
    });
    actions[1]->trigger();
    EXPECT_EQ(modalCaptions_, std::vector<std::string>{"About Tool"});
    EXPECT_EQ(version, "Tool Version 1.0");

    dialog.show();
    Click(dialog, 3);
    // The Exit button rejects the dialog, which sets this result and hides the window.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// Each tool's path fields show an ordinary path whole at the dialog's default size.
TEST_F(ToolFrameTest, PathFieldsShowAnOrdinaryPathWhole) {
    const QString path = QStringLiteral("/home/operator/Fusewright/Lot_2291/Programs/ZT300A_Main.bin");
    // A failed ASSERT_NE leaves only this lambda, so the dialogs after it are still checked.
    const auto check = [&](QDialog& dialog, std::initializer_list<int> ids) {
        dialog.show();
        for (int id : ids) {
            QLineEdit* field = Control<QLineEdit>(dialog, id);
            ASSERT_NE(field, nullptr);
            field->setText(path);
            // setText leaves the cursor at the end, and a field too narrow for its text scrolls to
            // the cursor; position 0 brings the start of the path into view before measuring.
            field->setCursorPosition(0);
            EXPECT_EQ(fwtest::WholeTextProblem(*field), "") << dialog.windowTitle().toStdString();
        }
    };
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        CZT100_OptionToolDlg dialog;
        check(dialog, {1003, 1009});
    }
    {
        CZT200_OptionToolDlg dialog;
        check(dialog, {1001, 1004});
    }
    {
        CZT300_OptionToolDlg dialog;
        check(dialog, {1011, 1013});
    }
    {
        CZT400_OptionToolDlg dialog;
        check(dialog, {1002, 1004});
    }
    {
        CZT500OptionDlg dialog;
        check(dialog, {1000, 1068});
    }
}

}  // namespace
}  // namespace optiontest
