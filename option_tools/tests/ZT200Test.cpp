// The ZT200 tool: definition files, reading an image's options, the conversion and the dialog.
#include <unistd.h>

#include <QRadioButton>
#include <filesystem>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt200/ZT200COptionInfo.h"
#include "option_tools/zt200/ZT200Image.h"
#include "option_tools/zt200/ZT200_OptionToolDlg.h"

namespace optiontest {
namespace {

using namespace zt200;

// Numbers the entries from Option0 and writes their count as TotalMaskOption, so the count always
// matches the keys that follow. Lines end in CRLF.
std::string Definition(const std::string& type, const std::vector<std::string>& entries) {
    std::string text = "[BodyInfo]\r\nBodyName=ZT200\r\nBodyType=" + type +
                       "\r\n[MaskOption]\r\nTotalMaskOption=" + std::to_string(entries.size()) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += "Option" + std::to_string(i) + "=" + entries[i] + "\r\n";
    }
    return text;
}

// Where an unconverted image keeps its options, and where the converted one does.
const std::vector<std::string> kSource = {"ROM_SIZE0,0x700,0,0", "ROM_SIZE1,0x700,1,0", "ROM_SIZE2,0x700,2,0",
                                          "SEC_EN,0x701,7,1",    "WDOG,0x701,1,0",      "R1X0,0x701,2,0",
                                          "CH_SEL0,0x702,0,0",   "EXTRA,0x702,5,1"};
// EXTRA is 0 here but 1 in kSource, so the converted byte shows which file's value was used.
// CH_SEL1, LVR_SEL0 and LVR_SEL1 have no entry in kSource: an unconverted image cannot supply
// them, and their bits come from the chip and voltage choices.
const std::vector<std::string> kDestination = {
    "ROM_SIZE0,0x806,0,0", "ROM_SIZE1,0x806,1,0", "ROM_SIZE2,0x806,2,0", "WDOG,0x807,1,0",
    "R1X0,0x807,2,0",      "EXTRA,0x807,5,0",     "LVR_SEL0,0x808,5,0",  "LVR_SEL1,0x808,6,0",
    "CH_SEL0,0x808,2,0",   "CH_SEL1,0x808,3,0",   "SEC_EN,0x809,7,0"};

// Numbers may be decimal or hexadecimal with either case of the prefix. Missing fields read as 0,
// so "A,1" gets bit 0 and value 0, and an empty text gives an empty name. What follows the third
// comma belongs to the value, where "1,9" reads as 1. A name of 34 characters is cut to 31, and
// the numbers behind it are still read correctly.
TEST(ZT200DefinitionTest, EntriesSplitAtTheirFirstThreeCommas) {
    const struct {
        const char* text;
        const char* name;
        uint32_t address, bit, value;
    } cases[] = {
        {"SEC_EN  , 0x809, 7, 1", "SEC_EN", 0x809, 7, 1},
        {"WDOG,2054,0X3,0", "WDOG", 2054, 3, 0},
        {"A,1", "A", 1, 0, 0},
        {"", "", 0, 0, 0},
        {"B,1,2,1,9", "B", 1, 2, 1},
        {"N123456789012345678901234567890123,5,6,1", "N123456789012345678901234567890", 5, 6, 1},
    };
    for (const auto& c : cases) {
        const tagOptionInfoParam entry = ParseOptionEntry(c.text);
        EXPECT_EQ(entry.name, c.name) << c.text;
        EXPECT_EQ(entry.address, c.address) << c.text;
        EXPECT_EQ(entry.bit, c.bit) << c.text;
        EXPECT_EQ(entry.value, c.value) << c.text;
    }
}

// The definitions, the state and the skipped names are members, so a second Load or Convert in one
// test works on what the first left behind. Several tests depend on that to show which values get
// reset.
class ZT200Test : public ToolTest {
protected:
    std::string Config() const { return ProgramFolder() + "Config"; }
    void WriteDefinitions() {
        std::filesystem::create_directories(Config());
        fwtest::WriteFile(Config() + "/a.cfg", Definition("Source", kSource));
        fwtest::WriteFile(Config() + "/b.cfg", Definition("Destination", kDestination));
    }
    // An unconverted image with the Source bits: ROM size 0,1,0, security 1, CH_SEL0 as given.
    static Bytes Unconverted(int chSel0, size_t size = 0x1000) {
        // Bytes not set below come from the pattern. In 0x701 the value 0x80 sets SEC_EN (bit 7)
        // and leaves WDOG and R1X0 at 0; in 0x702 the 0x20 is EXTRA (bit 5) and chSel0 must be 0
        // or 1 to stay within bit 0. The size has to reach past 0x818, the last byte written here.
        Bytes image = Pattern(size);
        image[0x700] = 0x02;
        image[0x701] = 0x80;
        image[0x702] = static_cast<uint8_t>(0x20 | chSel0);
        // A converted image carries the tag 0x03, 0x18 at 0x818 and 0x819. The 0 keeps the pattern
        // from passing for a tag by chance.
        image[0x818] = 0x00;
        return image;
    }
    // The results of FindDefinition are not checked: a search that finds nothing leaves the
    // definition without entries. The definitions must be in place before LoadImage, which needs
    // their addresses to find the option bits.
    void Load(const Bytes& image) {
        FindDefinition(Config(), "Source", source_);
        FindDefinition(Config(), "Destination", destination_);
        LoadImage(image, source_, destination_, state_, skipped_);
    }
    CZT200COptionInfo source_, destination_;
    State state_;
    std::vector<std::string> skipped_;
};

// Three near misses surround the one match. a.cfg comes first by name but spells its type in lower
// case, a.txt has the right type but the wrong extension, and c.CFG sorts after b.cfg, so FIRST is
// the entry found.
TEST_F(ZT200Test, TheFirstFileOfEachTypeInNameOrderCounts) {
    std::filesystem::create_directories(Config());
    fwtest::WriteFile(Config() + "/c.CFG", Definition("Source", {"LATE,1,1,1"}));
    fwtest::WriteFile(Config() + "/b.cfg", Definition("Source", {"FIRST,1,1,1"}));
    fwtest::WriteFile(Config() + "/a.cfg", Definition("destination", {"WRONG_CASE,1,1,1"}));
    fwtest::WriteFile(Config() + "/a.txt", Definition("Destination", {"NOT_CFG,1,1,1"}));
    // The search must not leave the process in another folder, or relative paths used afterwards
    // would point elsewhere.
    const auto before = std::filesystem::current_path();
    CZT200COptionInfo definition;
    ASSERT_TRUE(FindDefinition(Config(), "Source", definition));
    ASSERT_EQ(definition.entries.size(), 1u);
    EXPECT_EQ(definition.entries[0].name, "FIRST");
    EXPECT_EQ(definition.bodyName, "ZT200");
    // The definition still holds FIRST from the search before, so the empty list afterwards shows
    // that a failed search clears old entries.
    EXPECT_FALSE(FindDefinition(Config(), "Destination", definition));
    EXPECT_TRUE(definition.entries.empty());
    EXPECT_FALSE(FindDefinition(Path("missing"), "Source", definition));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// ROM size 0,1,0 leaves only the middle chip enabled, and with CH_SEL0 at 0 the chip is ZT200B and
// 2.3V is allowed. An unconverted image says nothing about the voltage, which stays at -1 until
// the user picks one.
TEST_F(ZT200Test, AnUnconvertedImageShowsItsSourceBits) {
    WriteDefinitions();
    Load(Unconverted(0));
    EXPECT_FALSE(state_.converted);
    EXPECT_EQ(state_.chipSeries, ZT200B);
    EXPECT_EQ(state_.chipEnabled, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(state_.security, 1);
    EXPECT_TRUE(state_.allow23);
    EXPECT_EQ(state_.voltage, -1);

    Bytes other = Unconverted(1);
    other[0x700] = 0x00;  // ROM size 0,0,0
    // A voltage left from the image before must not survive: the load has to put it back to -1, or
    // the new image could be converted with a choice nobody made for it.
    state_.voltage = V23;
    Load(other);
    EXPECT_EQ(state_.chipSeries, -1);
    EXPECT_EQ(state_.chipEnabled, (std::array<bool, 3>{true, false, true}));
    EXPECT_FALSE(state_.allow23);
    EXPECT_EQ(state_.voltage, -1);
    EXPECT_TRUE(skipped_.empty());
}

TEST_F(ZT200Test, ConvertingCarriesTheSourceBitsAndTheChoicesWinOverTheEntries) {
    WriteDefinitions();
    const Bytes image = Unconverted(0, 0x900);
    Load(image);
    // The choices are set after Load because loading overwrites them. The Destination file gives 0
    // for the LVR_SEL, CH_SEL and SEC_EN bits, so finding them at 1 in the output proves that the
    // choices win.
    state_.voltage = V23;
    state_.chipSeries = ZT200C;
    state_.security = 1;
    const Bytes out = Convert(image, source_, destination_, state_, skipped_);
    ASSERT_EQ(out.size(), image.size());
    // ROM size 0,1,0 and EXTRA (not read from the image: the Source file's value 1) carried; the
    // watchdog and oscillator bits of the image are 0.
    EXPECT_EQ(out[0x806], 0xFA);
    // 0xF9 has bits 1 and 2 clear, for WDOG and R1X0. Bit 5 is already set in it; the 0x20 only
    // points out EXTRA.
    EXPECT_EQ(out[0x807], 0xF9 | 0x20);
    EXPECT_EQ(out[0x808], 0xFF);  // bits 2, 3, 5 and 6 set by the choices, the rest 0xFF
    EXPECT_EQ(out[0x809], 0xFF);
    EXPECT_EQ(out[0x818], 0x03);
    EXPECT_EQ(out[0x819], 0x18);
    // The conversion may touch six bytes: the four option bytes 0x806 to 0x809 and the two tag
    // bytes. Everything else must come through unchanged.
    for (size_t i = 0; i < image.size(); ++i) {
        if ((i < 0x806 || i > 0x809) && i != 0x818 && i != 0x819) {
            ASSERT_EQ(out[i], image[i]) << i;
        }
    }

    // Chip ZT200A and 2.1V with security "Enable" clear what the choices own.
    state_.voltage = V21;
    state_.chipSeries = ZT200A;
    state_.security = 0;
    const Bytes a = Convert(image, source_, destination_, state_, skipped_);
    // 0x6C covers the chip bits 2 and 3 and the voltage bits 5 and 6. 0x24 means CH_SEL0 1 and
    // CH_SEL1 0 for ZT200A, and LVR_SEL0 1 and LVR_SEL1 0 for 2.1V. V23 and ZT200C above set both
    // bits of their pair.
    EXPECT_EQ(a[0x808] & 0x6C, 0x24);
    EXPECT_EQ(a[0x809] & 0x80, 0x00);
}

TEST_F(ZT200Test, AConvertedImageIsReadThroughItsDestinationBits) {
    WriteDefinitions();
    // 0x81A is the shortest image that can hold the tag, whose second byte is at 0x819.
    Bytes image = Pattern(0x81A);
    image[0x806] = 0xFA;  // ROM size 0,1,0
    image[0x807] = 0x04;  // R1X0 1, WDOG 0, EXTRA 0
    image[0x808] = 0x6C;  // 2.3V, ZT200C
    image[0x809] = 0x00;  // security "Enable"
    image[0x818] = 0x03;
    image[0x819] = 0x18;
    Load(image);
    EXPECT_TRUE(state_.converted);
    EXPECT_EQ(state_.voltage, V23);
    EXPECT_EQ(state_.chipSeries, ZT200C);
    EXPECT_EQ(state_.security, 0);
    EXPECT_EQ(state_.oscillator, 1);
    EXPECT_EQ(state_.watchdog, 0);
    // Converting again keeps those bits and writes the tag again.
    const Bytes again = Convert(image, source_, destination_, state_, skipped_);
    // Bits without an entry return to 1, whatever the image had. 0x04 at 0x807 becomes 0xDD, with
    // just WDOG (bit 1) and EXTRA (bit 5) at 0, and 0x00 at 0x809 becomes 0x7F, with only the
    // security bit at 0.
    EXPECT_EQ(Bytes(again.begin() + 0x806, again.begin() + 0x80A), (Bytes{0xFA, 0xDD, 0xFF, 0x7F}));
    EXPECT_EQ(again[0x818], 0x03);
}

// FAR points at 0x81A, one byte past the end of the image, and HIGH_BIT at bit 8 of a byte. Both
// are reported by name in the order of the entries, while NEAR after them is still applied and
// clears bit 0, giving 0xFE.
TEST_F(ZT200Test, EntriesOutsideTheImageOrBeyondBit7AreSkipped) {
    std::filesystem::create_directories(Config());
    fwtest::WriteFile(Config() + "/d.cfg",
                      Definition("Destination", {"FAR,0x81A,0,0", "HIGH_BIT,0x806,8,0", "NEAR,0x806,0,0"}));
    FindDefinition(Config(), "Destination", destination_);
    const Bytes image = Unconverted(0, 0x81A);
    // No Load runs here, so the choices are set by hand. The Source definition stays empty and
    // NEAR takes the 0 from its own entry.
    state_.voltage = V21;
    state_.chipSeries = ZT200A;
    const Bytes out = Convert(image, source_, destination_, state_, skipped_);
    EXPECT_EQ(out.size(), 0x81Au);
    EXPECT_EQ(out[0x806], 0xFE);
    EXPECT_EQ(skipped_, (std::vector<std::string>{"FAR", "HIGH_BIT"}));
}

class ZT200DialogTest : public ZT200Test {};

// A path given to the constructor is loaded at once, as the filled fields show before any click.
// The name of the copy is built from the source, with .BIN becoming _OTP.bin.
TEST_F(ZT200DialogTest, FromTheCommandLineToTheConvertedCopy) {
    WriteDefinitions();
    const std::string source = Path("my image.BIN");
    WriteBytes(source, Unconverted(0));
    CZT200_OptionToolDlg dialog(source);
    dialog.show();
    EXPECT_EQ(Text(dialog, 1001), source);
    EXPECT_EQ(Text(dialog, 1004), Path("my image_OTP.bin"));
    EXPECT_TRUE(Checked(dialog, 1010));
    EXPECT_FALSE(Control<QRadioButton>(dialog, 1009)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1016)->isEnabled());  // 2.3V allowed

    // The chip came from the image but no voltage has been chosen yet, so the first attempt ends
    // with a message. The same button works once 1016 is clicked.
    Click(dialog, 1003);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please select LVR!"});
    Click(dialog, 1016);
    Click(dialog, 1007);  // security "Enable"
    Click(dialog, 1003);
    EXPECT_EQ(Texts().back(), "The converted file is saved as -> \"" + Path("my image_OTP.bin") +
                                  "\".\r\nPlease reload it for programming OTP.");
    const Bytes out = fwtest::ReadBytes(Path("my image_OTP.bin"));
    ASSERT_EQ(out.size(), 0x1000u);
    // 0x68 is bits 3, 5 and 6: CH_SEL0 0 and CH_SEL1 1 for ZT200B, and both LVR_SEL bits for 2.3V.
    EXPECT_EQ(out[0x808] & 0x6C, 0x68);  // 2.3V, ZT200B
    EXPECT_EQ(out[0x809] & 0x80, 0x00);
    EXPECT_EQ(out[0x818], 0x03);
    EXPECT_EQ(fwtest::ReadBytes(source), Unconverted(0));
}

TEST_F(ZT200DialogTest, ImagesTooShortOrMissingAreRefused) {
    // One byte short: the tag ends at 0x819, so an image needs at least 0x81A bytes. The refused
    // path must not stay in either field.
    WriteBytes(Path("short.bin"), Pattern(0x819));
    ui_.AnswerDialog(Path("short.bin"));
    CZT200_OptionToolDlg dialog;
    dialog.show();
    EXPECT_EQ(Text(dialog, 1001), "");
    Click(dialog, 1002);
    EXPECT_EQ(ui_.Dialogs().at(0).caption, "Select Binary File");
    EXPECT_EQ(ui_.Dialogs().at(0).kind, platform::FileDialogRequest::Kind::Open);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Load Binary file failed!", 0), 0u);
    EXPECT_EQ(Text(dialog, 1001), "");
    EXPECT_EQ(Text(dialog, 1004), "");

    // Without definitions the conversion still writes the fixed bits and the tag.
    WriteBytes(Path("plain.bin"), Pattern(0x81A));
    ui_.AnswerDialog(Path("plain.bin"));
    Click(dialog, 1002);
    Click(dialog, 1017);
    Click(dialog, 1011);
    Click(dialog, 1003);
    const Bytes out = fwtest::ReadBytes(Path("plain_OTP.bin"));
    ASSERT_EQ(out.size(), 0x81Au);
    // 0xBF has only bit 6 clear, which is 2.1V with ZT200C. The bits of the choices have fixed
    // places and need no entry, and without entries the other option bits stay 1.
    EXPECT_EQ(Bytes(out.begin() + 0x806, out.begin() + 0x80A), (Bytes{0xFF, 0xFF, 0xBF, 0xFF}));
    EXPECT_EQ(out[0x819], 0x18);

    // The source shrank since it was loaded.
    WriteBytes(Path("plain.bin"), Pattern(0x10));
    ui_.Clear();
    Click(dialog, 1003);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Open source file : " + Path("plain.bin") + " , failed!"});
    EXPECT_EQ(fwtest::ReadBytes(Path("plain_OTP.bin")), out);

    // Cancelling the browse empties the source.
    Click(dialog, 1002);
    EXPECT_EQ(Text(dialog, 1001), "");
}

// A file longer than any image a writer holds is refused from its length, before anything is
// read, whether it is loaded or has grown since.
TEST_F(ZT200DialogTest, AFileLongerThanAnyImageIsRefusedUnread) {
    WriteDefinitions();
    const std::string huge = Path("huge.bin");
    WriteSparse(huge, Unconverted(0), kHugeFileSize);
    // The check runs in the child process that EXPECT_EXIT starts. Messages collected there are
    // not visible in the parent, so the comparison is made inside the lambda and reaches the
    // parent through the exit code.
    const auto load = [&] {
        CZT200_OptionToolDlg dialog(huge);
        return Texts() ==
               std::vector<std::string>{"Load Binary file failed! The file is longer than 0x1FE0000 bytes."};
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");

    const std::string grown = Path("grown.bin");
    const auto convert = [&] {
        WriteBytes(grown, Unconverted(0));
        CZT200_OptionToolDlg dialog(grown);
        // The voltage is chosen before the file grows, so the conversion gets past the check for a
        // missing choice and is stopped by the length.
        Click(dialog, 1017);  // 2.1V; the image chose ZT200B
        std::filesystem::resize_file(grown, kHugeFileSize);
        Click(dialog, 1003);
        return Texts() == std::vector<std::string>{"Open source file : " + grown + " , failed!"};
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(convert, 64), ::testing::ExitedWithCode(0), "");
    // Files written by the child stay on disk, so the parent can check that no output was left.
    EXPECT_FALSE(std::filesystem::exists(Path("grown_OTP.bin")));
}

}  // namespace
}  // namespace optiontest
