// The ZT300 tool: default blocks per body, reading a block back, the body of an image, the
// vector check, the 0x40000-byte output and the dialog.
#include <QComboBox>
#include <filesystem>
#include <random>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt300/ZT300Block.h"
#include "option_tools/zt300/ZT300_OptionToolDlg.h"

namespace optiontest {
namespace {

using namespace zt300;

Bytes AsBytes(const Block& block) {
    return Bytes(block.begin(), block.end());
}

// An image of the size with the same vectors in every bank and no option block.
Bytes Image(size_t size, uint8_t seed = 3) {
    // Bank 0 supplies the vectors for the other banks, which keeps the vector check quiet unless a
    // test damages one. Clearing the first block byte removes the 0x9A that a block starts with,
    // so the load falls back to the defaults.
    Bytes image = Pattern(size, seed);
    for (size_t bank = 1; bank < size / kBankSize; ++bank) {
        std::copy_n(image.begin() + kVectorOffset, kVectorSize,
                    image.begin() + bank * kBankSize + kVectorOffset);
    }
    image[kBlockOffset] = 0x00;
    return image;
}

// The size names the body for 0x18000 and 0x20000 bytes; 0x40000 fits three bodies, so the user
// has to choose. The bodies differ in the third byte: 0x81 for ZT300A, 0x83 with bit 1 added for
// ZT300B and ZT300C, and 0xC3 with bit 6 as well for ZT300D and ZT300.
TEST(ZT300BlockTest, DefaultBlocksOfEachBody) {
    const struct {
        size_t size;
        int choice;  // for 0x40000-byte images
        int body;
        const char* expected;
    } cases[] = {
        {0x18000, Blank, ZT300A, "9A 87 81 00 FF FF FF FF"},
        {0x20000, Blank, ZT300B, "9A 87 83 00 FF FF FF FF"},
        {0x40000, ZT300C, Blank, "9A 87 83 00 FF FF FF FF"},
        {0x40000, ZT300D, Blank, "9A 87 C3 00 FF FF FF FF"},
        {0x40000, ZT300, Blank, "9A 87 C3 00 FF FF FF FF"},
    };
    for (const auto& c : cases) {
        Values values;
        values.lvren = 0;  // an image without a block brings the defaults back
        const LoadedImage loaded = LoadImage(Image(c.size), values);
        EXPECT_EQ(loaded.body, c.body) << c.size;
        EXPECT_EQ(loaded.userChoice, c.size == 0x40000) << c.size;
        EXPECT_EQ(loaded.vectorMismatchBank, -1);
        if (c.choice != Blank) {
            EXPECT_TRUE(ChooseBody(c.choice, values));
        }
        EXPECT_EQ(Hex(AsBytes(BuildBlock(values))), c.expected) << c.size << " " << c.choice;
    }
    // ZT300A and ZT300B follow from the image, so they are refused as a user's choice.
    Values values;
    EXPECT_FALSE(ChooseBody(ZT300A, values));
    EXPECT_FALSE(ChooseBody(ZT300B, values));
}

TEST(ZT300BlockTest, ReadingABlockBackRestoresEveryValueButPwmsel) {
    // The fixed seed gives the same 50 rounds on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round) {
        Values values;
        auto bit = [&] { return static_cast<int>(random() & 1); };
        values.pwmsel = bit();
        values.ef67sel = bit();
        values.ef45sel = bit();
        values.r32ksel = bit();
        values.wdtenb = bit();
        values.lvren = bit();
        for (int& v : values.efpl)
            v = bit();
        for (int& v : values.segab)
            v = bit();
        for (int& v : values.segcd)
            v = bit();
        values.security = bit();
        const Block block = BuildBlock(values);
        // These bits belong to no option and have to stay 1 for any values: the upper half of byte
        // 5, the whole of byte 6 and the lower seven bits of byte 7.
        EXPECT_EQ(block[5] & 0xF0, 0xF0);
        EXPECT_EQ(block[6], 0xFF);
        EXPECT_EQ(block[7] & 0x7F, 0x7F);
        Values read;
        // Starting from the opposite value shows that ReadBlock leaves pwmsel alone. It is then
        // set by hand, because the block built from the values read could not match the original
        // otherwise.
        read.pwmsel = 1 - values.pwmsel;
        ReadBlock(block, read);
        EXPECT_EQ(read.pwmsel, 1 - values.pwmsel);
        read.pwmsel = values.pwmsel;
        EXPECT_EQ(BuildBlock(read), block);
    }
}

TEST(ZT300BlockTest, StoredNamesAndVectorMismatches) {
    Bytes image = Image(0x40000);
    // The name field is padded with zeros. A stored name wins over the size, so this 0x40000-byte
    // image is a ZT300A and needs no choice by the user, and the lower-case spelling is accepted.
    std::fill_n(image.begin() + kNameOffset, kNameSize, 0);
    std::copy_n("zt300a", 6, image.begin() + kNameOffset);
    // Two banks are damaged, one in the last vector byte and one in the first. The lower bank, 4,
    // is the one reported.
    image[4 * kBankSize + kVectorOffset + 5] ^= 1;
    image[6 * kBankSize + kVectorOffset] ^= 1;
    Values values;
    LoadedImage loaded = LoadImage(image, values);
    EXPECT_EQ(loaded.body, ZT300A);
    EXPECT_FALSE(loaded.userChoice);
    EXPECT_EQ(values.lvren, 0);
    EXPECT_EQ(loaded.vectorMismatchBank, 4);
    // The range is the bank's start plus 0x7FFA to 0x7FFF: 0x8000 + 0x7FFA = 0xFFFA for bank 1,
    // and 0x20000 + 0x7FFA = 0x27FFA for bank 4.
    EXPECT_EQ(VectorRange(1), "FFFA - FFFF");
    EXPECT_EQ(VectorRange(4), "27FFA - 27FFF");

    // A name that fills all 16 bytes is no body name.
    std::fill_n(image.begin() + kNameOffset, kNameSize, 'B');
    // With no usable name the size decides again, and 0x40000 bytes means asking the user.
    loaded = LoadImage(image, values);
    EXPECT_TRUE(loaded.userChoice);
}

TEST(ZT300BlockTest, TheOutputFillsRepeatsTheVectorsAndNamesTheBody) {
    Bytes source = Pattern(0x20000, 9);  // banks 1 to 3 carry vectors of their own
    Values values;
    const Bytes out = BuildOutput(source, values, ZT300B);
    ASSERT_EQ(out.size(), 0x40000u);
    // The expected image is put together from literal offsets and not from the tool's constants,
    // so a changed constant makes the comparison fail. The source covers banks 0 to 3 and the rest
    // is 0xFF. The block goes to 0x3F0, the zero-padded name to 0x3FFE0, and the vectors of bank 0
    // replace those of banks 1 to 7, including the source's own.
    Bytes expected(0x40000, 0xFF);
    std::copy(source.begin(), source.end(), expected.begin());
    const Block block = BuildBlock(values);
    std::copy(block.begin(), block.end(), expected.begin() + 0x3F0);
    std::fill_n(expected.begin() + 0x3FFE0, 16, 0);
    std::copy_n("ZT300B", 6, expected.begin() + 0x3FFE0);
    for (size_t bank = 1; bank < 8; ++bank) {
        std::copy_n(source.begin() + 0x7FFA, 6, expected.begin() + bank * 0x8000 + 0x7FFA);
    }
    EXPECT_EQ(out, expected);

    // The bodies a user chooses carry no name.
    const Bytes big = Image(0x40000);
    const Bytes c = BuildOutput(big, values, ZT300C);
    // The 16 bytes of the name field keep what the source had there.
    EXPECT_TRUE(std::equal(c.begin() + 0x3FFE0, c.begin() + 0x3FFF0, big.begin() + 0x3FFE0));
}

class ZT300DialogTest : public ToolTest {};

TEST_F(ZT300DialogTest, FromTheCommandLineToTheSavedImage) {
    const std::string source = Path("image.bin");
    WriteBytes(source, Image(0x20000));
    CZT300_OptionToolDlg dialog(source);
    dialog.show();
    EXPECT_EQ(Text(dialog, 1011), source);
    EXPECT_EQ(Text(dialog, 1013), Path("image_OTP.bin"));
    auto* body = Control<QComboBox>(dialog, 1085);
    EXPECT_EQ(body->currentText(), "ZT300B");
    // The size already settled the body, so the box shows it but cannot be changed.
    EXPECT_FALSE(body->isEnabled());
    EXPECT_TRUE(Texts().empty());

    Click(dialog, 1030);  // EFPL0 "ENABLE"
    Click(dialog, 1023);  // SECURITY "DISABLE"... already; then "ENABLE"
    Click(dialog, 1022);
    Click(dialog, 1024);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Save option to  ---> " + Path("image_OTP.bin") + " , successfully."});
    // The image has no block, so the dialog starts from the default values and only the two
    // clicked options differ. Security "ENABLE" is stored as 0, unlike EFPL0, where "ENABLE" is 1.
    Values values;
    values.efpl[0] = 1;
    values.security = 0;
    EXPECT_EQ(fwtest::ReadBytes(Path("image_OTP.bin")), BuildOutput(Image(0x20000), values, ZT300B));
    EXPECT_EQ(fwtest::ReadBytes(source), Image(0x20000));
}

TEST_F(ZT300DialogTest, A40000ByteImageWaitsForTheUsersBody) {
    const std::string source = Path("big.bin");
    Bytes image = Image(0x40000);
    // Bank 3 starts at 0x18000, so its vectors lie at 0x1FFFA, the address in the message. The
    // mismatch is a warning: the image stays loaded and the question about the body follows.
    image[3 * kBankSize + kVectorOffset] ^= 0xFF;
    WriteBytes(source, image);
    CZT300_OptionToolDlg dialog(source);
    dialog.show();
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Interrupt vector address : 1FFFA - 1FFFF , data incorrect , please check!",
                           "Please select source body : ZT300C , ZT300D , ZT300 "}));
    auto* body = Control<QComboBox>(dialog, 1085);
    EXPECT_TRUE(body->isEnabled());
    EXPECT_EQ(body->currentIndex(), Blank);
    ui_.Clear();
    Click(dialog, 1024);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please select source body , before convert to new file!"});
    ui_.Clear();
    // A body that the user may not choose puts the box back to Blank, so a save after it would
    // still be refused.
    body->setCurrentIndex(ZT300B);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please select ZT300C , ZT300D , ZT300"});
    EXPECT_EQ(body->currentIndex(), Blank);
    body->setCurrentIndex(ZT300D);
    Click(dialog, 1024);
    const Bytes out = fwtest::ReadBytes(Path("big_OTP.bin"));
    ASSERT_EQ(out.size(), 0x40000u);
    // 0x3F2 is the third byte of the block, 0xC3 for ZT300D.
    EXPECT_EQ(out[0x3F2], 0xC3);
    // The damaged vectors of bank 3 are replaced in the output by those of bank 0.
    EXPECT_TRUE(std::equal(out.begin() + 0x7FFA, out.begin() + 0x8000, out.begin() + 3 * 0x8000 + 0x7FFA));
}

TEST_F(ZT300DialogTest, RefusalsAndFailures) {
    // One byte more than a valid size is enough for a refusal, which also leaves the source field
    // empty.
    WriteBytes(Path("wrong.bin"), Pattern(0x18001));
    CZT300_OptionToolDlg dialog(Path("wrong.bin"));
    dialog.show();
    EXPECT_EQ(Texts(), std::vector<std::string>{"File Size incorrect ,please checked!"});
    EXPECT_EQ(Text(dialog, 1011), "");
    ui_.Clear();

    // The destination is the source under another name: refused, then the destination browse.
    const std::string source = Path("a.bin");
    WriteBytes(source, Image(0x18000));
    // The two paths differ as text but lead to the same file. Comparing names would miss that, and
    // the save would overwrite the source.
    std::filesystem::create_symlink(source, Path("link.bin"));
    ui_.AnswerDialog(source);
    Click(dialog, 1012);
    // isVisibleTo asks whether the button itself is hidden within the dialog, whatever the state
    // of the dialog on the screen.
    EXPECT_FALSE(Control<QAbstractButton>(dialog, 1065)->isVisibleTo(&dialog));  // SEGAB4 on a ZT300A
    EXPECT_FALSE(Control<QAbstractButton>(dialog, 1028)->isEnabled());           // LVREN
    ui_.AnswerDialog(Path("link.bin"));
    Click(dialog, 1014);
    ui_.Clear();
    Click(dialog, 1024);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Source and destination bin file should be different , please checked!"});
    EXPECT_EQ(ui_.Dialogs().back().kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(fwtest::ReadBytes(source), Image(0x18000));

    // A destination that cannot be written, and a source that grew since it was loaded.
    ui_.AnswerDialog(Path("no/out.bin"));
    Click(dialog, 1014);
    ui_.Clear();
    Click(dialog, 1024);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Open destination file : " + Path("no/out.bin") + " , failed!",
                                        "Save option failed!"}));
    ui_.AnswerDialog(Path("out.bin"));
    Click(dialog, 1014);
    // 0x40001 bytes is no valid size, and it is noticed because the save checks the source again.
    // The check comes before the destination is created, so no out.bin is left.
    WriteBytes(source, Image(0x40001));
    ui_.Clear();
    Click(dialog, 1024);
    EXPECT_EQ(Texts(), std::vector<std::string>{"File Size incorrect ,please checked!"});
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
}

}  // namespace
}  // namespace optiontest
