// The ZT400 tool: blocks, the output of each body's size, and the dialog.
#include <QComboBox>
#include <filesystem>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt400/ZT400Block.h"
#include "option_tools/zt400/ZT400_OptionToolDlg.h"

namespace optiontest {
namespace {

using namespace zt400;

Bytes AsBytes(const Block& block) {
    return Bytes(block.begin(), block.end());
}

TEST(ZT400BlockTest, Blocks) {
    // Setting these 19 values changes exactly 19 bits against the default block. Eighteen of them
    // go from 0 to 1, while the last byte goes from 0xFF to 0x7F because secure is stored
    // inverted. lvren and lvrset are left out and tested on their own, as they do not change the
    // block.
    Values ones;
    for (int* v :
         {&ones.wdog, &ones.x32ken, &ones.lvden, &ones.spiop, &ones.adcop, &ones.pd5seg57, &ones.pd4seg58,
          &ones.pd3seg59, &ones.pc3seg53, &ones.pc2seg54, &ones.pc1seg55, &ones.pc0seg56, &ones.pa3sdo,
          &ones.pa2sdi, &ones.pa1sck, &ones.pa0spicsn, &ones.pa1adc, &ones.pa0adc, &ones.secure}) {
        *v = 1;
    }
    Values lvr;
    lvr.lvren = 1;
    lvr.lvrset = 3;  // written nowhere
    EXPECT_EQ(Hex(AsBytes(BuildBlock(Values{}))), "9A 87 00 18 F9 C7 F0 00 C3 00 38 FF");
    EXPECT_EQ(Hex(AsBytes(BuildBlock(lvr))), "9A 87 00 18 F9 C7 F0 00 C3 00 38 FF");
    EXPECT_EQ(Hex(AsBytes(BuildBlock(ones))), "9A 87 00 9B FF FF FF 00 FF 00 3B 7F");
}

// The source is shorter than any of the outputs, so this also covers the filling with 0xFF up to
// the body's size. The block's 12 bytes go to 0x3FE0 for each body and replace the source bytes
// there.
TEST(ZT400BlockTest, TheOutputHasTheBodysSize) {
    const struct {
        int body;
        size_t size;
    } cases[] = {{ZT400A, 0x8000}, {ZT400B, 0x10000}, {ZT400C, 0x8000}, {ZT400D, 0x10000}};
    for (const auto& c : cases) {
        const Bytes source = Pattern(0x6000);
        const Bytes out = BuildOutput(source, Values{}, c.body);
        Bytes expected(c.size, 0xFF);
        std::copy(source.begin(), source.end(), expected.begin());
        const Block block = BuildBlock(Values{});
        std::copy(block.begin(), block.end(), expected.begin() + 0x3FE0);
        EXPECT_EQ(out, expected) << c.body;
    }
}

class ZT400DialogTest : public ToolTest {};

TEST_F(ZT400DialogTest, FromAValueChangeToTheSavedImage) {
    CZT400_OptionToolDlg dialog;
    // isVisible is false for a widget whose window is not shown, so the dialog has to be shown
    // before the visibility checks mean anything.
    dialog.show();
    auto* body = Control<QComboBox>(dialog, 1001);
    EXPECT_EQ(body->currentText(), "ZT400B");
    EXPECT_FALSE(Control<QWidget>(dialog, 1045)->isVisible());
    // The body has to be chosen before the files, because changing it empties both paths. ZT400C
    // brings up 1045, while the channels in 1052 wait for ADCOP "Enable".
    body->setCurrentIndex(ZT400C);
    EXPECT_TRUE(Control<QWidget>(dialog, 1045)->isVisible());
    EXPECT_FALSE(Control<QWidget>(dialog, 1052)->isVisible());

    WriteBytes(Path("c.bin"), Pattern(0x8000));
    ui_.AnswerDialog(Path("c.bin"));
    Click(dialog, 1003);
    ui_.AnswerDialog(Path("out.bin"));
    Click(dialog, 1005);
    Click(dialog, 1029);  // WDOG "Enable"
    Click(dialog, 1047);  // ADCOP "Enable" shows the channels
    EXPECT_TRUE(Control<QWidget>(dialog, 1052)->isVisible());
    Click(dialog, 1049);  // "ADC Ch0"
    Click(dialog, 1035);  // SECURE "Enable"
    Click(dialog, 1000);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Save option to  ---> " + Path("out.bin") + " , successfully."});
    Values values;
    values.wdog = values.adcop = values.pa0adc = values.secure = 1;
    const Bytes out = fwtest::ReadBytes(Path("out.bin"));
    EXPECT_EQ(out, BuildOutput(Pattern(0x8000), values, ZT400C));
    // Against the default block, 0x18 became 0x98, 0xF9 became 0xFB and 0x38 became 0x39 for the
    // watchdog, ADCOP and the channel. The last byte lost bit 7 for SECURE.
    EXPECT_EQ(Hex(Bytes(out.begin() + 0x3FE0, out.begin() + 0x3FEC)), "9A 87 00 98 FB C7 F0 00 C3 00 39 7F");

    // "Disable" hides the channels again and puts them back on the port pins.
    Click(dialog, 1046);
    EXPECT_FALSE(Control<QWidget>(dialog, 1052)->isVisible());
    EXPECT_TRUE(Checked(dialog, 1048));
    // Another body empties the paths and resets every option.
    body->setCurrentIndex(ZT400A);
    EXPECT_EQ(Text(dialog, 1002), "");
    EXPECT_EQ(Text(dialog, 1004), "");
    EXPECT_TRUE(Checked(dialog, 1028));
    EXPECT_FALSE(Control<QWidget>(dialog, 1045)->isVisible());
}

TEST_F(ZT400DialogTest, SizesAndSameFilesAreRefused) {
    CZT400_OptionToolDlg dialog;
    dialog.show();
    // A ZT400A holds 0x8000 bytes, so the file of 0x10000 bytes is too long for it, though it
    // would fit a ZT400B.
    Control<QComboBox>(dialog, 1001)->setCurrentIndex(ZT400A);
    WriteBytes(Path("big.bin"), Pattern(0x10000));
    ui_.AnswerDialog(Path("big.bin"));
    Click(dialog, 1003);
    EXPECT_EQ(Texts(), std::vector<std::string>{"File Size incorrect ,please checked!"});
    EXPECT_EQ(Text(dialog, 1002), "");
    ui_.Clear();

    // Typed paths skip the browse: a longer source is refused at the save, the same file too.
    Control<QLineEdit>(dialog, 1002)->setText(QString::fromStdString(Path("big.bin")));
    Control<QLineEdit>(dialog, 1004)->setText(QString::fromStdString(Path("out.bin")));
    Click(dialog, 1000);
    EXPECT_EQ(Texts(), std::vector<std::string>{"File Size incorrect ,please checked!"});
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
    ui_.Clear();
    // The "/./" makes the text differ from the source path while the file is the same. The source
    // is still too long as well, so the message also shows that the check for the same file comes
    // before the one for the size.
    Control<QLineEdit>(dialog, 1004)->setText(QString::fromStdString(folder_.Path() + "/./big.bin"));
    Click(dialog, 1000);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Source and destination bin file should be different , please checked!"});
    EXPECT_EQ(fwtest::ReadBytes(Path("big.bin")), Pattern(0x10000));
    ui_.Clear();
    // A missing source gives two messages, one for the file and one for the save, and no output is
    // created.
    Control<QLineEdit>(dialog, 1002)->setText(QString::fromStdString(Path("missing.bin")));
    Control<QLineEdit>(dialog, 1004)->setText(QString::fromStdString(Path("out.bin")));
    Click(dialog, 1000);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Open source file : " + Path("missing.bin") + " , failed!",
                                                 "Save option failed!"}));
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
}

}  // namespace
}  // namespace optiontest
