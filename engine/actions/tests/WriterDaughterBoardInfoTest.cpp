// Body description files: a table of key snippets pins the defaults, derived values and list
// rules; then how a file is found, deciphered or missed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/testing/EngineTestSupport.h"
#include "foundation/common/PathHelpers.h"
#include "platform/testing/RecordingUi.h"

namespace {

using Body = C_WriterDaughterBoardInfo;
using enginetest::Texts;
using enginetest::WriteFile;

// Writes body description files into a temporary folder, loads them with C_WriterDaughterBoardInfo
// and checks the getters, the load status and the result. The Snippet table holds the rules for
// single keys: each entry is the text of a file and a function that checks the loaded body, and
// BodySnippets calls it only after the load succeeded. The BodyFile tests take what does not fit
// that pattern, such as messages to the user, missing or sealed files and a refused code size.
// Sums copies the fixed array behind a checksum getter into a vector, so that gtest can compare
// and print all the values at once.
std::vector<uint32_t> Sums(const uint32_t* sums) {
    return std::vector<uint32_t>(sums, sums + Body::kHardwareCheckSums);
}

struct Snippet {
    // Also becomes the name of the test case, so it has to be unique in the table.
    const char* name;
    const char* text;
    // Gets the body after a successful load. A failed EXPECT inside does not stop the remaining
    // checks.
    std::function<void(const Body&)> check;
};

const Snippet kSnippets[] = {
    {"defaults of an empty file", "",
     [](const Body& b) {
         // Erase count, FPGA timeout and retry count have the same values here as after a written
         // 0 further down, so a caller cannot tell an absent key from a zero.
         EXPECT_EQ(b.GetDelayAfterReset(), 5);
         EXPECT_EQ(b.GetDelayAfterEnterMode(), 30);
         EXPECT_EQ(b.GetEraseCount(), 4);
         EXPECT_EQ(b.GetFPGATimeout(), 4);
         EXPECT_EQ(b.GetRetryCount(), 1);
         EXPECT_EQ(b.GetScribeIIOperationMode(), 2);
         EXPECT_EQ(b.GetScribeIIPageModeForce(), 2);
         EXPECT_EQ(b.GetHardwareChecksumReserveValue(), 0xFF);
         EXPECT_EQ(b.GetScribe2RedoTimes(), 2);
         EXPECT_EQ(b.GetTargetIDMask(), 0xFFFFFFFFu);
         EXPECT_EQ(b.GetHardwareChecksumLoopsetNum(), 0u);
         // 0xFFFF stands for a latch voltage that was not given; 0 would not do, as it is also the
         // reading of a text without a number.
         EXPECT_EQ(b.GetScribe2ModeLatchVdd(), 0xFFFF);
         EXPECT_EQ(b.GetScribe2ModeLatchVpp(), 0xFFFF);
         EXPECT_EQ(b.GetBoardID(), 0);
         EXPECT_EQ(b.GetCodeSize(), 0u);
         EXPECT_STREQ(b.GetDeviceNameText(), "");
         EXPECT_STREQ(b.GetScribe2ReadVdd(), "");
         EXPECT_STREQ(b.GetScribe2ReadVdd2(), "");
         EXPECT_STREQ(b.GetADTrimThreadhold(), "");
         EXPECT_EQ(b.GetSupportBodyList().GetCount(), 0);
         EXPECT_EQ(b.GetReservedList().GetCount(), 0);
         EXPECT_EQ(b.GetCheckPatternCount(), 0);
         EXPECT_EQ(b.GetSupportExtBridge(), 0u);
     }},
    {"numbers: the first 0x anywhere, else decimal up to a non-digit",
     "[DeviceInfo]\nBoardID=0x1F\nMemorySize=abc0x1F\nDefaultClockFreq=12abc\nQVInfoStartAddr=xyz\n"
     "QVInfoEndAddr=4294967296\n",
     [](const Body& b) {
         EXPECT_EQ(b.GetBoardID(), 31);
         // The text before the 0x is skipped: "abc0x1F" is read from its 0x and gives 31.
         EXPECT_EQ(b.GetMemorySize(), 31u);
         // Without a 0x the digits count up to the first other character, so "12abc" is 12 and
         // "xyz" is 0.
         EXPECT_EQ(b.GetDefaultClockFreq(), 12u);
         EXPECT_EQ(b.GetQVInfoStartAddr(), 0u);
         // 4294967296 is one more than 32 bits can hold. It stops at the largest value and does
         // not wrap to 0.
         EXPECT_EQ(b.GetQVInfoEndAddr(), 0xFFFFFFFFu);
     }},
    {"narrow fields keep the low bits",
     "[DeviceInfo]\nBoardID=0x12345\nVDDStepIndex=0x1FE\nSupportErase=0x1FF\nSecurityEnable=0x12345\n"
     "ReadSleepTime=0xFFFFFFFF\n",
     [](const Body& b) {
         // Values too large for their field are not refused: 0x12345 in 16 bits leaves 0x2345, and
         // 0x1FE in 8 bits leaves 0xFE.
         EXPECT_EQ(b.GetBoardID(), 0x2345);
         EXPECT_EQ(b.GetVDDStepIndex(), 0xFE);
         // The stored width counts here, not the getter's type: 0x1FF comes back as 0xFF.
         EXPECT_EQ(b.GetSupportErase(), 0xFFu);
         EXPECT_EQ(b.GetSecurityEnable(), 0x2345u);
         // This field is signed, so all 32 bits set read as -1.
         EXPECT_EQ(b.GetReadSleepTime(), -1);
     }},
    {"zero gives 4, 4 and 1; the test is made on the whole number",
     "[DeviceInfo]\nEraseCount=256\nFPGATimeout=0\nRetryCount=0\n",
     [](const Body& b) {
         // 256 is not zero, so the default of 4 is not taken; the low byte that is then stored is
         // 0. A caller can therefore still meet an erase count of 0.
         EXPECT_EQ(b.GetEraseCount(), 0);
         EXPECT_EQ(b.GetFPGATimeout(), 4);
         EXPECT_EQ(b.GetRetryCount(), 1);
     }},
    {"explicit EraseCount=0", "[DeviceInfo]\nEraseCount=0\n",
     [](const Body& b) { EXPECT_EQ(b.GetEraseCount(), 4); }},
    {"ReadClockFreq absent takes DefaultClockFreq", "[DeviceInfo]\nDefaultClockFreq=4000000\n",
     [](const Body& b) { EXPECT_EQ(b.GetReadClockFreq(), 4000000u); }},
    {"ReadClockFreq 0 takes DefaultClockFreq", "[DeviceInfo]\nDefaultClockFreq=4000000\nReadClockFreq=0\n",
     [](const Body& b) { EXPECT_EQ(b.GetReadClockFreq(), 4000000u); }},
    {"ReadClockFreq of its own", "[DeviceInfo]\nDefaultClockFreq=4000000\nReadClockFreq=1000000\n",
     [](const Body& b) { EXPECT_EQ(b.GetReadClockFreq(), 1000000u); }},
    {"stand-alone offset only with StandAloneNeedOffset=1",
     "[DeviceInfo]\nStandAloneNeedOffset=2\nStandAloneProgramOffset=0x8000\n",
     [](const Body& b) { EXPECT_EQ(b.GetStandAloneProgramOffset(), 0u); }},
    {"stand-alone offset read", "[DeviceInfo]\nStandAloneNeedOffset=1\nStandAloneProgramOffset=0x8000\n",
     [](const Body& b) { EXPECT_EQ(b.GetStandAloneProgramOffset(), 0x8000u); }},
    {"CodeSize absent is MemorySize KB", "[DeviceInfo]\nMemorySize=64\n",
     [](const Body& b) { EXPECT_EQ(b.GetCodeSize(), 65536u); }},
    {"CodeSize of its own", "[DeviceInfo]\nMemorySize=64\n[CodeInfo]\nCodeSize=0x3000\n",
     [](const Body& b) { EXPECT_EQ(b.GetCodeSize(), 0x3000u); }},
    {"texts are cut to their buffer",
     "[DeviceInfo]\nDeviceName=0123456789012345678901234567890123456789012345678901234567890123456789\n",
     [](const Body& b) { EXPECT_EQ(std::string(b.GetDeviceNameText()).size(), 63u); }},
    {"names and values follow the profile rules",
     "[deviceinfo]\n  boardid = 7 \nBoardID=8\n[DeviceInfo]\nMemorySize=9\n",
     [](const Body& b) {
         // Section and key names ignore case, blanks around name and value are dropped, and the
         // first of two equal keys wins, so the later 8 is not seen.
         EXPECT_EQ(b.GetBoardID(), 7);
         EXPECT_EQ(b.GetMemorySize(), 0u);  // a second section of the same name is not read
     }},
    {"Body%02d lists",
     "[DeviceInfo]\nSupportWriteBodyCount=4\nBody00=ZT9X17,[Gang "
     "8]\nBody01=ZT9X18\nBody02=,x,[y]\nBody03=A,B\n",
     [](const Body& b) {
         // The bracketed part goes to the notice list and the text before its comma stays the
         // name, which is why Body02 keeps its leading comma as ",x". The unbracketed B of Body03
         // lands in neither list.
         EXPECT_EQ(Texts(b.GetSupportBodyList()), (std::vector<std::string>{"ZT9X17", "ZT9X18", ",x", "A"}));
         // Both lists have one entry for every Body key, so the same index belongs to the same
         // body even where no notice is given.
         EXPECT_EQ(Texts(b.GetSupportBodyNoticeList()), (std::vector<std::string>{"Gang 8", "", "y", ""}));
     }},
    {"Body%02d missing keys give empty entries", "[DeviceInfo]\nSupportWriteBodyCount=2\nBody01=ZT1\n",
     [](const Body& b) {
         // The missing Body00 still takes its place; dropping it would move ZT1 to index 0, away
         // from the number in its key.
         EXPECT_EQ(Texts(b.GetSupportBodyList()), (std::vector<std::string>{"", "ZT1"}));
     }},
    {"reserved ranges",
     "[CodeInfo]\nReservedCount=3\nReserved00=0x100,0x20\nReserved01=0x200\nReserved02= 1, 2,  0x00 ; none\n",
     [](const Body& b) {
         // The entries are dereferenced below, so a wrong count has to end the check here.
         ASSERT_EQ(b.GetReservedList().GetCount(), 3);
         const tagReservedInfo* r0 = b.GetReservedList().GetAt(0);
         const tagReservedInfo* r1 = b.GetReservedList().GetAt(1);
         const tagReservedInfo* r2 = b.GetReservedList().GetAt(2);
         // A range without a third number is filled with 0xFF.
         EXPECT_EQ(std::vector<uint32_t>({r0->offset, r0->length, r0->fill}),
                   (std::vector<uint32_t>{0x100, 0x20, 0xFF}));
         // With a single number the length takes the value of the offset: 0x200 gives 0x200 bytes
         // from 0x200.
         EXPECT_EQ(std::vector<uint32_t>({r1->offset, r1->length, r1->fill}),
                   (std::vector<uint32_t>{0x200, 0x200, 0xFF}));
         // Blanks and the comment after the semicolon are ignored, and a written fill of 0x00 is
         // kept and not taken for a missing one.
         EXPECT_EQ(std::vector<uint32_t>({r2->offset, r2->length, r2->fill}),
                   (std::vector<uint32_t>{1, 2, 0}));
     }},
    {"a negative ReservedCount reads none", "[CodeInfo]\nReservedCount=-1\nReserved00=1\n",
     [](const Body& b) { EXPECT_EQ(b.GetReservedList().GetCount(), 0); }},
    {"huge counts are cut and noted",
     "[CodeInfo]\nReservedCount=2000000000\n[BinaryFileCheckPattern]\nCheckPatternCount=0x7FFFFFFF\n",
     [](const Body& b) {
         // The file has no Reserved keys at all, yet the list is filled up to its bound: the count
         // alone decides how many entries are made, and the bound keeps a wrong count from using
         // up memory.
         EXPECT_EQ(b.GetReservedList().GetCount(), Body::kMaxReservedRanges);
         EXPECT_EQ(b.GetCheckPatternCount(), Body::kMaxCheckPatterns);
         // One note for each of the two counts that were cut.
         EXPECT_EQ(b.GetLoadNotes().size(), 2u);
     }},
    {"pattern keys count in two lower-case hexadecimal digits",
     "[BinaryFileCheckPattern]\nCheckPatternCount=17\nPattern09=0x9,9\nPattern0a=0x0A, 0x5A\nPattern10= "
     "0x100 ,0x33\n"
     "Pattern0A=0xBAD,1\n",
     [](const Body& b) {
         // Seventeen patterns use the keys Pattern00 to Pattern10, because index 16 is written as
         // 10. Pattern0a and the later Pattern0A are one name to the reader, and the first in the
         // file wins, so 0xBAD does not appear.
         ASSERT_EQ(b.GetCheckPatternCount(), 17);
         EXPECT_EQ(b.GetCheckPatterns()[9].address, 9u);
         EXPECT_EQ(b.GetCheckPatterns()[10].address, 0x0Au);  // the eleventh key; names ignore case
         EXPECT_EQ(b.GetCheckPatterns()[10].value, 0x5A);
         EXPECT_EQ(b.GetCheckPatterns()[16].address, 0x100u);  // the seventeenth
         EXPECT_EQ(b.GetCheckPatterns()[16].value, 0x33);
     }},
    {"hardware checksums: count cut to 8, positions modulo 8, an empty list clears its own values",
     "[FusewrightInfo]\nHardwareCheckSumCount=12\nHardwareVerifyCheckSum=1,2,3,4,5,6,7,8,9 ; nine\n"
     "HardwareBlankCheckSum=\n",
     [](const Body& b) {
         // The count is cut from 12 to the 8 places of the array.
         EXPECT_EQ(b.GetHardwareCheckSumCount(), 8);
         // The ninth value has position 8, and 8 modulo 8 is 0, so the 9 replaces the 1 in the
         // first place. The list is thus read to its end and is not cut at eight values.
         EXPECT_EQ(Sums(b.GetHardwareVerifyCheckSum()), (std::vector<uint32_t>{9, 2, 3, 4, 5, 6, 7, 8}));
         // The blank check list is empty in the file and ends as zeros; it takes nothing over from
         // the verify list read beside it.
         EXPECT_EQ(Sums(b.GetHardwareBlankCheckSum()), std::vector<uint32_t>(8, 0));
     }},
    {"hardware checksums are not read without a count",
     "[FusewrightInfo]\nHardwareVerifyCheckSum=0x11,0x22\n",
     [](const Body& b) { EXPECT_EQ(Sums(b.GetHardwareVerifyCheckSum()), std::vector<uint32_t>(8, 0)); }},
    {"a single hardware checksum",
     "[FusewrightInfo]\nHardwareCheckSumCount=1\nHardwareBlankCheckSum=0xBEEF\n",
     [](const Body& b) {
         // Places after the last given value are 0.
         EXPECT_EQ(Sums(b.GetHardwareBlankCheckSum()), (std::vector<uint32_t>{0xBEEF, 0, 0, 0, 0, 0, 0, 0}));
     }},
    {"external bridge with mode 2 and a comment", "[FusewrightInfo]\nSupportExtBridge=1,2 ; comment\n",
     [](const Body& b) {
         EXPECT_EQ(b.GetSupportExtBridge(), 1u);
         // The mode is the number after the comma, and the comment behind it does not disturb the
         // reading.
         EXPECT_EQ(b.GetSupportExtBridgeMode(), 2u);
     }},
    {"external bridge with an unknown mode", "[FusewrightInfo]\nSupportExtBridge=1,5\n",
     [](const Body& b) {
         EXPECT_EQ(b.GetSupportExtBridge(), 1u);
         // An unknown mode becomes 0, while the flag before the comma stays in force.
         EXPECT_EQ(b.GetSupportExtBridgeMode(), 0u);
     }},
    {"external bridge flag alone, low byte", "[FusewrightInfo]\nSupportExtBridge=0x101\n",
     [](const Body& b) {
         // Only the low byte of the flag counts, so 0x101 is 1; without a comma the mode is 0.
         EXPECT_EQ(b.GetSupportExtBridge(), 1u);
         EXPECT_EQ(b.GetSupportExtBridgeMode(), 0u);
     }},
    {"oscillator trim percents", "[FusewrightInfo]\nOSCTrimPercent= 1% , 2%,3%, ; the list\n",
     [](const Body& b) {
         // The comma after 3% does not add an empty fourth item, and the comment is removed before
         // the list is split.
         EXPECT_EQ(Texts(b.GetOSCTrimPercentList()), (std::vector<std::string>{"1%", "2%", "3%"}));
     }},
    {"oscillator trim percents keep inner empty items", "[FusewrightInfo]\nOSCTrimPercent=1,,3\n",
     [](const Body& b) {
         // Only an empty item at the end is dropped. One in the middle stays, so that the items
         // after it keep their positions.
         EXPECT_EQ(Texts(b.GetOSCTrimPercentList()), (std::vector<std::string>{"1", "", "3"}));
     }},
    {"clock lists",
     "[FusewrightInfo]\nADTrimSupportInternalClockCount=2\nInternalClock00= 4MHz , 3\nInternalClock01=8\n"
     "ADTrimSupportADCLKClockCount=1\nADCLKClock00=1MHz,0x10\n",
     [](const Body& b) {
         // The count is asserted before the entries are read by index.
         ASSERT_EQ(b.GetInternalClockList().size(), 2u);
         EXPECT_EQ(b.GetInternalClockList()[0].text, "4MHz");
         EXPECT_EQ(b.GetInternalClockList()[0].value, 3);
         // An entry without a comma serves as both text and value: "8" is shown as 8 and also
         // gives the number 8.
         EXPECT_EQ(b.GetInternalClockList()[1].text, "8");
         EXPECT_EQ(b.GetInternalClockList()[1].value, 8);
         ASSERT_EQ(b.GetADCLKClockList().size(), 1u);
         EXPECT_EQ(b.GetADCLKClockList()[0].value, 0x10);
         // No count is given for this third list, so it stays empty.
         EXPECT_TRUE(b.GetSHCKLClockList().empty());
     }},
    {"voltage texts with and without a unit",
     "[FusewrightInfo]\nScribe2ReadVdd=5.0V\nScribe2ProgVdd=3.3\nScribe2ReadVpp=volts\nScribe2ReadVdd2=2.2 "
     "V\n",
     [](const Body& b) {
         // The number is written again with two decimals and without its unit, so "5.0V" and "3.3"
         // come out in one form, 5.00 and 3.30.
         EXPECT_STREQ(b.GetScribe2ReadVdd(), "5.00");
         EXPECT_STREQ(b.GetScribe2ProgVdd(), "3.30");
         EXPECT_STREQ(b.GetScribe2ReadVpp(), "");
         // A blank between number and unit makes no difference.
         EXPECT_STREQ(b.GetScribe2ReadVdd2(), "2.20");
     }},
    {"A/D threshold falls back to 10.00 when A/D trim is set up", "[FusewrightInfo]\nADTrimValSetupEn=1\n",
     [](const Body& b) { EXPECT_STREQ(b.GetADTrimThreadhold(), "10.00"); }},
    {"A/D threshold of its own", "[FusewrightInfo]\nADTrimValSetupEn=1\nADTrimThreadhold=12.5 %\n",
     [](const Body& b) { EXPECT_STREQ(b.GetADTrimThreadhold(), "12.50"); }},
    {"mode latch voltages in millivolts",
     "[FusewrightInfo]\nScribe2ModeLatchVdd=5.0\nScribe2ModeLatchVpp=3.3V\n",
     [](const Body& b) {
         // Volts are turned into millivolts, with or without the unit: 5.0 gives 5000 and 3.3V
         // gives 3300.
         EXPECT_EQ(b.GetScribe2ModeLatchVdd(), 5000);
         EXPECT_EQ(b.GetScribe2ModeLatchVpp(), 3300);
     }},
    {"mode latch texts without a number read as 0 volts, no number at all as 0xFFFF",
     "[FusewrightInfo]\nScribe2ModeLatchVdd=abc\nScribe2ModeLatchVpp=inf\n",
     [](const Body& b) {
         EXPECT_EQ(b.GetScribe2ModeLatchVdd(), 0);
         // C number parsing takes "inf" as infinity, which has no value in millivolts; it ends as
         // 0xFFFF, like an absent key.
         EXPECT_EQ(b.GetScribe2ModeLatchVpp(), 0xFFFF);
     }},
    {"hint messages lose a comment",
     "[FusewrightInfo]\nScribe2SupportType1HintMessage=Fit the extender ; why\n"
     "ScribeIISupportTypeSelBodyHintMsg=;kept\n",
     [](const Body& b) {
         // The text is cut right at the semicolon, so the blank before it remains. A semicolon in
         // the first place starts no comment, and that text is kept whole.
         EXPECT_STREQ(b.GetScribe2SupportType1HintMessage(), "Fit the extender ");
         EXPECT_STREQ(b.GetScribeIISupportTypeSelBodyHintMsg(), ";kept");
     }},
    {"other values keep a semicolon", "[FusewrightInfo]\nScribeIIFirmwareFile=FW;1\n",
     [](const Body& b) { EXPECT_STREQ(b.GetScribeIIFirmwareFile(), "FW;1"); }},
    {"security section", "[SecurityInfo]\nSecurityAddress=0x3FFF\nSecurityBitPos=8\n",
     [](const Body& b) {
         EXPECT_EQ(b.GetSecurityAddress(), 0x3FFFu);
         // The bit position is returned as written; the load does not hold it to the 0 to 7 of a
         // byte.
         EXPECT_EQ(b.GetSecurityBitPos(), 8);
     }},
};

// Adds nothing to the gtest base; it ties the table to the test below.
class BodySnippets : public ::testing::TestWithParam<Snippet> {};

TEST_P(BodySnippets, LoadsAsTheRulesSay) {
    // Each case gets a folder of its own, so no file of another case can be loaded by mistake.
    enginetest::TestFolder folder;
    const std::string path = folder / "ZT9X17.dev";
    WriteFile(path, GetParam().text);
    Body body;
    // An assertion, so that the check does not run on a body that was not loaded. Cut counts and
    // unreadable numbers must therefore still count as a successful load, and a file that is
    // refused does not belong in the table.
    ASSERT_EQ(body.Load(path.c_str()), engine::kProcessOk);
    EXPECT_EQ(body.GetLoadStatus(), BodyFileStatus::Loaded);
    // This name comes from the file's path; the DeviceName key has its own getter,
    // GetDeviceNameText.
    EXPECT_EQ(body.GetDeviceName(), "ZT9X17.dev");
    GetParam().check(body);
}

INSTANTIATE_TEST_SUITE_P(Table, BodySnippets, ::testing::ValuesIn(kSnippets), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // Characters that gtest does not allow become underscores: "Body%02d lists" turns into
        // Body_02d_lists.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// An empty clock entry is shown once as a "Config Error" and stays empty; the load goes on.
TEST(BodyFile, AnEmptyClockEntryIsAConfigError) {
    enginetest::TestFolder folder;
    const std::string path = folder / "clock.dev";
    // The bad entry sits in the middle, with a good one and an unrelated key behind it, to show
    // that reading continues past it.
    WriteFile(path,
              "[FusewrightInfo]\nADTrimSupportSHCKLClockCount=3\nSHCKLClock00=1M,1\nSHCKLClock01=\n"
              "SHCKLClock02=3M,3\nOSCTrimFrequency=100\n");
    platform::RecordingUi ui;
    // Has to be in place before Load, so that the message is recorded instead of shown. It is
    // declared after ui and is therefore destroyed first, while the recorder still exists.
    platform::ScopedUiService useUi(ui);
    Body body;
    body.Load(path.c_str());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "Config Error");
    // The message names the file, the section, the key and the value, which is empty here.
    EXPECT_EQ(ui.Messages()[0].text, "Config Error in '" + path + "':\n[FusewrightInfo] SHCKLClock01 = ");
    EXPECT_EQ(ui.Messages()[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // The empty entry keeps its place, so SHCKLClock02 is still found at index 2.
    ASSERT_EQ(body.GetSHCKLClockList().size(), 3u);
    EXPECT_EQ(body.GetSHCKLClockList()[1].text, "");
    EXPECT_EQ(body.GetSHCKLClockList()[2].value, 3);
    EXPECT_EQ(body.GetOSCTrimFrequency(), 100u);
}

// A file that is missing or cannot be deciphered still gives a body, with every default; the
// failure is its status and its result.
TEST(BodyFile, MissingAndUndecipherableFilesAreReported) {
    enginetest::ScopedCipherSettings settings;
    enginetest::TestFolder folder;
    const std::string missing = folder / "NONE.dev";
    const std::string wrong = folder / "WRONG.dev";
    // The text is sealed with a password other than the default one, so the settings of this test
    // cannot open it.
    WriteFile(wrong, enginetest::SealedText("[DeviceInfo]\nBoardID=5\n", "OtherPass-1"));
    for (const auto& [path, status] :
         {std::pair{missing, BodyFileStatus::Missing}, std::pair{wrong, BodyFileStatus::NotDeciphered}}) {
        Body body;
        // Both failures give the same result, and only the load status tells them apart.
        EXPECT_EQ(body.Load(path.c_str()), engine::kProcessBodyFileLoadFailed) << path;
        EXPECT_EQ(body.GetLoadStatus(), status) << path;
        // The sealed text holds a board ID of 5; reading 0 shows that nothing of it got into the
        // body.
        EXPECT_EQ(body.GetBoardID(), 0) << path;
        EXPECT_EQ(body.GetEraseCount(), 4) << path;
        // The name is set from the path even when the load fails, so a caller can still say which
        // file it was.
        EXPECT_EQ(body.GetDeviceName(), foundation::GetFileNamePart(path.c_str())) << path;
    }
    EXPECT_NE(enginetest::LogText().find("the file cannot be deciphered"), std::string::npos);
}

// Images, blank programs and checksum buffers are sized by the body's code size: one larger than
// the writer's application area (also through a memory size that does not fit 32 bits as bytes)
// is refused at load, noted and kept as the status, and the body keeps a code size of 0 and its
// other values.
TEST(BodyFile, ACodeSizeLargerThanTheApplicationAreaIsRefused) {
    // The largest code size accepted; the cases try this value and the next one.
    const uint32_t area = static_cast<uint32_t>(engine::kApplicationAreaSize);
    // MemorySize counts in KB. 0x8000 x 1024 is 32 MB and too large. 0x400000 x 1024 is 2 to the
    // power of 32, which is 0 in 32 bits and would pass as a small size if the product were not
    // checked in a wider type. 0x7F80 x 1024 is 0x1FE0000, exactly the area.
    const struct {
        std::string text;
        bool refused;
        uint32_t codeSize;
    } cases[] = {
        {"[CodeInfo]\nCodeSize=0x40000000\n", true, 0},
        {"[CodeInfo]\nCodeSize=" + std::to_string(area + 1) + "\n", true, 0},
        {"[DeviceInfo]\nMemorySize=0x8000\n", true, 0},    // 32 MB
        {"[DeviceInfo]\nMemorySize=0x400000\n", true, 0},  // 4 GB: 0 in 32 bits
        {"[CodeInfo]\nCodeSize=" + std::to_string(area) + "\n", false, area},
        {"[DeviceInfo]\nMemorySize=0x7F80\n", false, area},
    };
    enginetest::TestFolder folder;
    const std::string path = folder / "BIG.dev";
    for (const auto& c : cases) {
        // The extra section shows that a refused code size does not keep the other values from
        // being read.
        WriteFile(path, c.text + "[SecurityInfo]\nSecurityAddress=7\n");
        Body body;
        EXPECT_EQ(body.Load(path.c_str()),
                  c.refused ? engine::kProcessBodyFileLoadFailed : engine::kProcessOk)
            << c.text;
        EXPECT_EQ(body.GetLoadStatus(), c.refused ? BodyFileStatus::CodeSizeRefused : BodyFileStatus::Loaded)
            << c.text;
        // A refused size becomes 0 and is not cut down to the area, so nothing is sized by a
        // number that the file did not give.
        EXPECT_EQ(body.GetCodeSize(), c.codeSize) << c.text;
        EXPECT_EQ(body.GetSecurityAddress(), 7u) << c.text;
        // Asserted before the first note is read; an accepted size leaves no note.
        ASSERT_EQ(body.GetLoadNotes().size(), c.refused ? 1u : 0u) << c.text;
        if (c.refused) {
            // rfind with position 0 tests whether the note begins with this text.
            EXPECT_EQ(body.GetLoadNotes()[0].rfind("CodeSize 0x", 0), 0u) << body.GetLoadNotes()[0];
            // The same note also goes to the log.
            EXPECT_NE(enginetest::LogText().find(body.GetLoadNotes()[0]), std::string::npos);
        }
    }
}

// A deciphered file gives its values and no device name, and leaves no plain copy behind.
TEST(BodyFile, EncryptedFileLoadsThroughADecipheredCopy) {
    enginetest::ScopedCipherSettings settings;
    enginetest::TestFolder folder;
    const std::string path = folder / "SEALED.dev";
    // Sealed with the default password, which fits the settings above.
    WriteFile(path, enginetest::SealedText("[DeviceInfo]\nBoardID=0x42\nDeviceName=ZT9X17/Sealed\n"));
    Body body;
    EXPECT_EQ(body.Load(path.c_str()), engine::kProcessOk);
    // A status of its own, although the result is the same as for a plain file.
    EXPECT_EQ(body.GetLoadStatus(), BodyFileStatus::LoadedFromDecrypted);
    EXPECT_TRUE(body.IsDecrypted());
    EXPECT_EQ(body.GetBoardID(), 0x42);
    // The text of the DeviceName key is kept as written, slash included.
    EXPECT_STREQ(body.GetDeviceNameText(), "ZT9X17/Sealed");
    // Plain files and even failed loads fill this name from the path, so code that needs a name
    // after a deciphered load has to use GetDeviceNameText.
    EXPECT_EQ(body.GetDeviceName(), "");
}

TEST(BodyFile, DeviceNameIsTheFileNameOfEitherSeparator) {
    enginetest::TestFolder folder;
    WriteFile(folder / "ZT2.dev", "[DeviceInfo]\n");
    // On a POSIX system a backslash is an ordinary character of a file name, so this path opens
    // only if Load translates the separator first.
    const std::string windowsStyle = folder.Path() + "\\ZT2.dev";
    Body body;
    body.Load(windowsStyle.c_str());
    EXPECT_EQ(body.GetLoadStatus(), BodyFileStatus::Loaded);
    EXPECT_EQ(body.GetDeviceName(), "ZT2.dev");
}

TEST(BodyFile, ActionSectionsHaveTheirNamesAndEmptyLists) {
    Body body;
    // The section names are static and need no loaded body.
    EXPECT_STREQ(Body::ActionSectionName(BodyActionSection::WriteToSDC), "WriteToSDC");
    EXPECT_STREQ(Body::ActionSectionName(BodyActionSection::QuickOTPBlankCheck), "QuickOTPBlankCheck");
    EXPECT_STREQ(Body::ActionSectionName(BodyActionSection::OTPS2Program), "OTPS2Program");
    // A body that has not loaded a file has its action lists already, with no entries, so they can
    // be walked without a check.
    EXPECT_EQ(body.GetOTPEraseActionList().GetCount(), 0);
    // Compares addresses: the named getter and the lookup by section return the same list object,
    // not a copy.
    EXPECT_EQ(&body.GetMTPEraseActionList(), &body.GetActionList(BodyActionSection::MTPErase));
}

}  // namespace
