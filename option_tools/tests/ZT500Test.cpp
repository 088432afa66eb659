// The ZT500 tool: the option byte, the copy's name and the dialog.
#include <QComboBox>
#include <filesystem>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt500/ZT500Option.h"
#include "option_tools/zt500/ZT500OptionDlg.h"

namespace optiontest {
namespace {

using namespace zt500;

// The three values fill bits 0 to 2 and the upper five bits are 1, so 0,0,0 gives 0xF8 and 0,1,0
// gives 0xFA. For ZT500C bit 2 is 1 whatever the values say: 0,0,0 gives 0xFC and 1,0,1 gives
// 0xFD.
TEST(ZT500OptionTest, TheOptionByte) {
    const struct {
        Values values;
        int body;
        uint8_t expected;
    } cases[] = {
        {{1, 1, 1}, ZT500A, 0xFF}, {{0, 0, 0}, ZT500A, 0xF8}, {{0, 1, 0}, ZT500B, 0xFA},
        {{0, 0, 0}, ZT500C, 0xFC}, {{1, 0, 1}, ZT500C, 0xFD},
    };
    for (const auto& c : cases) {
        // The conversion to int makes a failure print a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(BuildOption(c.values, c.body), c.expected) << int{c.expected};
    }
    // 0x05 is 101 in binary: security in bit 0, watchdog in bit 1 and SPU in bit 2. The upper bits
    // are 0 here, unlike in a built byte, and do not disturb the reading.
    const Values read = ReadOption(0x05);
    EXPECT_EQ(read.security, 1);
    EXPECT_EQ(read.watchdog, 0);
    EXPECT_EQ(read.spu, 1);
}

// "_OTP" goes in front of the last dot of the file name, so "a.b.bin" becomes "a.b_OTP.bin".
// Without a dot it goes in front of the whole name. A dot in a folder, as in "/work.2/image", does
// not count.
TEST(ZT500OptionTest, TheCopyNameChangesOnlyTheFileName) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"/work/Demo.bin", "/work/Demo_OTP.bin"}, {"/work/a.b.bin", "/work/a.b_OTP.bin"},
        {"/work.2/image", "/work.2/_OTPimage"},   {"image", "_OTPimage"},
        {"/work/.hidden", "/work/_OTP.hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OtpCopyName(c.source), c.expected) << c.source;
    }
}

class ZT500DialogTest : public ToolTest {};

TEST_F(ZT500DialogTest, FromTheChosenImageToItsCopy) {
    Bytes source = Pattern(0x300);
    // The option byte is the first byte of the image. 0x05 selects security "Disable", watchdog
    // "Disable" and SPU "CH8", which the checked buttons confirm below.
    source[0] = 0x05;
    WriteBytes(Path("demo.bin"), source);
    CZT500OptionDlg dialog;
    dialog.show();
    // There is nothing to copy until an image is chosen, so the button starts disabled.
    EXPECT_FALSE(Control<QAbstractButton>(dialog, 1072)->isEnabled());
    ui_.AnswerDialog(Path("demo.bin"));
    Click(dialog, 1069);
    EXPECT_EQ(Text(dialog, 1068), Path("demo_OTP.bin"));
    EXPECT_TRUE(Checked(dialog, 1023));  // security "Disable"
    EXPECT_TRUE(Checked(dialog, 1074));  // watchdog "Disable"
    EXPECT_TRUE(Checked(dialog, 1076));  // SPU "CH8"

    Click(dialog, 1035);
    Click(dialog, 1075);
    Control<QComboBox>(dialog, 1071)->setCurrentIndex(ZT500C);
    EXPECT_FALSE(Control<QWidget>(dialog, 1077)->isVisible());
    Click(dialog, 1072);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Set Option to file --> " + Path("demo_OTP.bin") + "  Successfully!"});
    Bytes expected = source;
    // Bits 0 and 1 are 0, and bit 2 is 1 because the body is ZT500C. The rest of the copy has to
    // match the source byte for byte.
    expected[0] = 0xFC;
    EXPECT_EQ(fwtest::ReadBytes(Path("demo_OTP.bin")), expected);
    EXPECT_EQ(fwtest::ReadBytes(Path("demo.bin")), source);
}

// Choosing a file that does not exist still enables the button. The error appears only when the
// copy is made, and no empty copy may be left behind.
TEST_F(ZT500DialogTest, AFailedCopyIsReported) {
    CZT500OptionDlg dialog;
    dialog.show();
    ui_.AnswerDialog(Path("missing.bin"));
    Click(dialog, 1069);
    EXPECT_TRUE(Control<QAbstractButton>(dialog, 1072)->isEnabled());
    Click(dialog, 1072);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Copy " + Path("missing.bin") + " to " +
                                                Path("missing_OTP.bin") + " failed!"});
    EXPECT_FALSE(std::filesystem::exists(Path("missing_OTP.bin")));
}

// An image longer than any a writer holds: its option byte is read, but it is not copied.
TEST_F(ZT500DialogTest, AFileLongerThanAnyImageGivesItsOptionByteAndIsNotCopied) {
    const std::string huge = Path("huge.bin");
    WriteSparse(huge, Bytes{0x05}, kHugeFileSize);
    // The buttons are checked inside the child process and combined with the message into one
    // result, since the parent sees only the exit code. Browsing has to get by with the option
    // byte: loading the whole file would break the memory limit.
    const auto work = [&] {
        CZT500OptionDlg dialog;
        dialog.show();
        ui_.AnswerDialog(huge);
        Click(dialog, 1069);
        const bool read = Checked(dialog, 1023) && Checked(dialog, 1074) && Checked(dialog, 1076);
        Click(dialog, 1072);
        return read && Texts() == std::vector<std::string>{"Copy " + huge + " to " + Path("huge_OTP.bin") +
                                                           " failed!"};
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(work, 64), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(Path("huge_OTP.bin")));
}

}  // namespace
}  // namespace optiontest
