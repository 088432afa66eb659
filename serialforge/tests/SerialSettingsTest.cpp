// The generator's settings: the block check, the field checks and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/SafeSave.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"
#include "serialforge/SerialSettings.h"

namespace serialforge {
namespace {

// Builds a case's block from the defaults, so a case names just the fields it changes. The
// defaults the numbers below rest on are size 32, 20 numbers, start 0 and step 2; changing one of
// them shifts what many cases expect. The parameter is a plain function pointer, so the lambdas
// cannot capture anything.
SerialSettings With(void (*change)(SerialSettings&)) {
    SerialSettings block;
    change(block);
    return block;
}

// Walks the block check from limit to limit. The cap on the count follows the bytes of the list:
// 64 x 12288 and 2 x 393216 both make 786432. A range counts both its ends, so 0 to 9 holds 10
// values. The sequential rule asks for twice the count whatever the step: 0 to 38 is 39 values,
// one short of 2 x 20, and is refused even with step 1, whose last value would be 19.
TEST(SerialSettingsCheck, RefusesWhatNoListCanHoldWithItsReason) {
    // Also the text by which the loop below recognises a refusal that keeps the stored block, so
    // it has to match the shown message exactly.
    constexpr char kPassesEnd[] =
        "The last sequential value, Start From + Sequential Step x (Total Numbers - 1), passes End.";
    constexpr char kActualSize[] = "Actual Size must not be above Size.";
    constexpr char kAbove65535[] = "End is above 65535, the most that Actual Size 2 holds.";
    // A reason of nullptr and an empty one differ: the first means accepted, the second refused
    // without a message, as for the unknown type.
    const struct {
        const char* what;
        SerialSettings block;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"defaults", SerialSettings(), nullptr},
        {"size 64, 12288 numbers",
         With([](SerialSettings& b) { b.dwSize = 64, b.dwActualSize = 64, b.dwTotalNumbers = 12288; }),
         nullptr},
        {"size 64, 12289 numbers", With([](SerialSettings& b) { b.dwSize = 64, b.dwTotalNumbers = 12289; }),
         "Total Numbers is above 12288 for this size."},
        // As many numbers as size 2 can carry pass the count's rule; two bytes then hold no range
        // large enough for them.
        {"size 2, 393216 numbers",
         With([](SerialSettings& b) { b.dwSize = 2, b.dwActualSize = 2, b.dwTotalNumbers = 393216; }),
         kAbove65535},
        {"size 2, 393217 numbers",
         With([](SerialSettings& b) { b.dwSize = 2, b.dwActualSize = 2, b.dwTotalNumbers = 393217; }),
         "Total Numbers is above 393216 for this size."},
        {"actual size above size", With([](SerialSettings& b) { b.dwActualSize = 33; }), kActualSize},
        {"actual size equal to size", With([](SerialSettings& b) { b.dwActualSize = 32; }), nullptr},
        {"actual size 0", With([](SerialSettings& b) { b.dwActualSize = 0; }), kActualSize},
        {"size not in the list", With([](SerialSettings& b) { b.dwSize = 3, b.dwActualSize = 2; }),
         "Size must be 2, 4, 8, 16, 32 or 64."},
        {"size 128", With([](SerialSettings& b) { b.dwSize = 128; }), "Size must be 2, 4, 8, 16, 32 or 64."},
        {"end equal to start", With([](SerialSettings& b) { b.dwStartFrom = 5, b.dwEnd = 5; }),
         "End must be above Start From."},
        {"range of 10 for 11", With([](SerialSettings& b) { b.dwEnd = 9, b.dwTotalNumbers = 11; }),
         "The range from Start From to End holds fewer values than Total Numbers."},
        {"range of 10 for 10", With([](SerialSettings& b) { b.dwEnd = 9, b.dwTotalNumbers = 10; }), nullptr},
        {"sequential, 40 values for 20", With([](SerialSettings& b) { b.dwSerialType = 1, b.dwEnd = 39; }),
         nullptr},
        {"sequential, 39 values for 20", With([](SerialSettings& b) { b.dwSerialType = 1, b.dwEnd = 38; }),
         "A sequential list needs a range of at least twice Total Numbers."},
        {"sequential, 39 values, step 1",
         With([](SerialSettings& b) { b.dwSerialType = 1, b.dwEnd = 38, b.dwSequentialStep = 1; }),
         "A sequential list needs a range of at least twice Total Numbers."},
        {"sequential, 40 values, step 3: the last is 57",
         With([](SerialSettings& b) { b.dwSerialType = 1, b.dwEnd = 39, b.dwSequentialStep = 3; }),
         kPassesEnd},
        {"sequential, last value 57 of 0 to 57",
         With([](SerialSettings& b) { b.dwSerialType = 1, b.dwEnd = 57, b.dwSequentialStep = 3; }), nullptr},
        // An earlier rule speaks first: this block is never one whose stored settings are kept.
        {"sequential passing the end, actual size above size", With([](SerialSettings& b) {
             // Breaks two rules at once: the last value, 3 x 19 = 57, passes 39, and actual size
             // 33 is above size 32. Expecting the actual size's message pins the order of the
             // checks, and with it that this block is not kept.
             b.dwSerialType = 1, b.dwEnd = 39, b.dwSequentialStep = 3, b.dwActualSize = 33;
         }),
         kActualSize},
        {"actual size 2, end 65535",
         With([](SerialSettings& b) { b.dwSize = 2, b.dwActualSize = 2, b.dwEnd = 65535; }), nullptr},
        {"actual size 2, end 65536",
         With([](SerialSettings& b) { b.dwSize = 2, b.dwActualSize = 2, b.dwEnd = 65536; }), kAbove65535},
        {"actual size 1, the default end", With([](SerialSettings& b) { b.dwActualSize = 1; }),
         "End is above 255, the most that Actual Size 1 holds."},
        {"actual size 3, end 16777216",
         With([](SerialSettings& b) { b.dwActualSize = 3, b.dwEnd = 16777216; }),
         "End is above 16777215, the most that Actual Size 3 holds."},
        {"actual size 4, end 0xFFFFFFFF",
         With([](SerialSettings& b) { b.dwActualSize = 4, b.dwEnd = 0xFFFFFFFF; }), nullptr},
        // The end's two rules: what the actual size holds speaks first.
        {"sequential passing the end, an end above the actual size", With([](SerialSettings& b) {
             // The last value would be 65536 x 19 = 1245184, past the end, while the end itself is
             // one above the 65535 that two bytes hold. Either refusal keeps the stored block, so
             // the message alone shows which rule ran first.
             b.dwSerialType = 1, b.dwEnd = 65536, b.dwSequentialStep = 65536, b.dwActualSize = 2;
         }),
         kAbove65535},
        // A stored count of 0 makes no value that could pass the end.
        {"sequential, a stored count of 0",
         With([](SerialSettings& b) { b.dwSerialType = 1, b.dwTotalNumbers = 0, b.dwEnd = 100; }), nullptr},
        {"random, a step that would pass the end",
         With([](SerialSettings& b) { b.dwEnd = 39, b.dwSequentialStep = 3; }), nullptr},
        // The type comes from its list: the user never meets this refusal.
        {"unknown type", With([](SerialSettings& b) { b.dwSerialType = 2; }), ""},
        {"whole 32-bit range", With([](SerialSettings& b) { b.dwEnd = 0xFFFFFFFF; }), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsRefusal refusal = CheckSerialSettingsRefusal(c.block);
        // Needed beside the message: the reason is empty both for an accepted block and for the
        // unknown type, and this result tells the two apart.
        EXPECT_EQ(CheckSerialSettings(c.block), c.reason == nullptr);
        EXPECT_EQ(RefusalReason(refusal, c.block), c.reason ? c.reason : "");
        // A stored block is kept when it is accepted or only a rule of its end refuses it.
        EXPECT_EQ(KeepsStoredSettings(c.block), c.reason == nullptr || std::string(c.reason) == kPassesEnd ||
                                                    std::string(c.reason).starts_with("End is above "));
    }
}

// The address is read as hexadecimal without a prefix, the others as decimal. Both stop at
// 99999998, which is 5F5E0FE in hexadecimal; one more is refused. Size is judged by value and not
// by length: twelve digits that make 1 pass, while numbers too large for 32 bits must be refused
// before they are cut down.
TEST(SerialSettingsCheck, FieldTexts) {
    CFusewrightCommon common;
    // The start text matters to the End cases, where the end must be above it: with start 5, 5 is
    // refused and 6 passes. When the start is empty or no number, the end is still judged, with
    // the results a start of 0 would give: 0 refused, 1 accepted.
    const struct {
        int id;
        const char* text;
        std::optional<uint32_t> value;
        const char* start = "0";
    } cases[] = {
        {kFieldTargetAddress, "1E0", 0x1E0},
        {kFieldTargetAddress, "1e0", 0x1E0},
        {kFieldTargetAddress, "G", std::nullopt},
        {kFieldTargetAddress, "", std::nullopt},
        {kFieldTargetAddress, "0x10", std::nullopt},
        {kFieldTargetAddress, "5F5E0FE", 99999998},
        {kFieldTargetAddress, "5F5E0FF", std::nullopt},
        {kFieldTargetAddress, "1000000005", std::nullopt},  // would wrap to 5 in 32 bits
        {kFieldTargetAddress, "000000000001", 1},
        {kFieldTotalNumbers, "20", 20},
        {kFieldTotalNumbers, "", std::nullopt},
        {kFieldTotalNumbers, "0", std::nullopt},
        {kFieldTotalNumbers, "99999998", 99999998},
        {kFieldTotalNumbers, "99999999", std::nullopt},
        {kFieldTotalNumbers, "4294967297", std::nullopt},  // would wrap to 1 in 32 bits
        {kFieldTotalNumbers, "99999999999999999999999", std::nullopt},
        {kFieldTotalNumbers, "-1", std::nullopt},
        {kFieldTotalNumbers, " 2", std::nullopt},
        {kFieldTotalNumbers, "12a", std::nullopt},
        {kFieldStartFrom, "0", 0},
        {kFieldEnd, "5", std::nullopt, "5"},
        {kFieldEnd, "6", 6, "5"},
        {kFieldEnd, "0", std::nullopt, ""},
        {kFieldEnd, "1", 1, "x"},
        {kFieldSequentialStep, "0", std::nullopt},
        {kFieldSequentialStep, "3", 3},
        {kFieldActualSize, "0", std::nullopt},
        {kFieldActualSize, "64", 64},
    };
    for (const auto& c : cases) {
        // Comparing optionals keeps a valid 0, as Start From allows, apart from a refused text.
        EXPECT_EQ(CheckInputField(c.id, c.text, c.start, common), c.value) << c.id << " \"" << c.text << "\"";
    }
    EXPECT_EQ(FieldMessage(kFieldTotalNumbers),
              "The input string of \"Total Numbers\" is illegal, please check.");
}

TEST(SerialSettingsFile, RoundTripAndDefaults) {
    fwtest::TestFolder folder("serialforge-settings");
    const std::string path = folder / "SN_SETTING.ini";
    // Nothing has been written yet, so this covers a missing file: loading gives the defaults and
    // not an error.
    EXPECT_EQ(LoadSerialSettings(path), SerialSettings());

    // The values differ from one another, so a key that is lost or stored under another's name
    // shows up in the final comparison.
    SerialSettings block;
    block.dwSize = 64;
    block.dwTargetAddress = 0xFFFFFFFF;
    block.dwTotalNumbers = 7;
    block.dwStartFrom = 3;
    // Above 2147483647, the most a signed 32-bit number holds. Like the address, which is stored
    // as -1, it must come back as the same unsigned value.
    block.dwEnd = 4000000000u;
    block.dwSerialType = 1;
    block.dwSequentialStep = 9;
    block.dwActualSize = 5;
    block.dwCSVVersion = 1234;
    ASSERT_TRUE(SaveSerialSettings(path, block));
    const std::string text = fwtest::ReadFile(path).value_or("");
    EXPECT_NE(text.find("[SETTING]"), std::string::npos);
    EXPECT_NE(text.find("SN_TARGADDR=-1"), std::string::npos) << text;
    // Works as a test because none of the other stored values contains these digits.
    EXPECT_EQ(text.find("1234"), std::string::npos) << "the list version is not stored";
    // Loading supplies the current version, since the file holds none; the expected block has to
    // carry it too.
    block.dwCSVVersion = kCsvVersion;
    EXPECT_EQ(LoadSerialSettings(path), block);

    // A file with some keys keeps the defaults of the others.
    fwtest::WriteFile(path, "[setting]\nsn_size=4\nSN_END = 77\n");
    // The text just written has the section and one key in lower case and spaces around an equals
    // sign; the values must be found all the same. It replaced the saved file, so nothing of the
    // earlier block may show through.
    SerialSettings expected;
    expected.dwSize = 4;
    expected.dwEnd = 77;
    EXPECT_EQ(LoadSerialSettings(path), expected);
}

// Where the earlier settings below have a key, the value here differs, so old and new files cannot
// be mistaken for each other. The version stays at its default because it is not stored.
SerialSettings NewBlock() {
    SerialSettings block;
    block.dwSize = 16;
    block.dwTargetAddress = 0x200;
    block.dwTotalNumbers = 30;
    block.dwStartFrom = 1;
    block.dwEnd = 999;
    block.dwSerialType = kSerialTypeSequential;
    block.dwSequentialStep = 3;
    block.dwActualSize = 8;
    return block;
}

// A file of the user's that the save must change key by key and otherwise keep.
constexpr char kEarlierSettings[] =
    "; kept\r\n[SETTING]\r\nSN_SIZE=32\r\nSN_TARGADDR = 480\r\nSN_END=10000000\r\n\r\n[Other]\r\nSN_SIZE=2\r\n";

// The settings are saved in one go: a kill at any step of any save leaves the earlier file or the
// complete new one, and the new one is byte for byte what writing the keys one by one would give.
TEST(SerialSettingsFile, AKilledSaveLeavesTheEarlierOrTheNewSettingsWhole) {
    fwtest::TestFolder folder("serialforge-killed");
    // The reference file: it starts from the same text and gets its keys one at a time, which
    // gives the bytes the single save must match.
    const std::string separate = folder / "separate.ini";
    fwtest::WriteFile(separate, kEarlierSettings);
    const SerialSettings block = NewBlock();
    // Five of these eight keys are not in the earlier file and have to be added, so the comparison
    // also fixes where the save puts new keys.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, uint32_t>>{{"SN_SIZE", block.dwSize},
                                                       {"SN_TARGADDR", block.dwTargetAddress},
                                                       {"SN_TOTALNUMS", block.dwTotalNumbers},
                                                       {"SN_STARTFROM", block.dwStartFrom},
                                                       {"SN_END", block.dwEnd},
                                                       {"SN_SERIALTYPE", block.dwSerialType},
                                                       {"SN_SEQUENTIALSTEP", block.dwSequentialStep},
                                                       {"SN_ACTUALSIZE", block.dwActualSize}}) {
        // The unsigned text equals the stored text only for values up to 2147483647; 4294967295
        // would be stored as -1 and the comparison would fail.
        ASSERT_TRUE(platform::WritePrivateProfileString("SETTING", key, std::to_string(value).c_str(),
                                                        separate.c_str()));
    }
    const std::string whole = fwtest::ReadFile(separate).value_or("");
    const std::string path = folder / "SN_SETTING.ini";
    fwtest::WriteFile(path, kEarlierSettings);
    ASSERT_TRUE(SaveSerialSettings(path, block));
    // Checks an undisturbed save first, so that the complete text accepted in the loop below is
    // known to be what the save produces.
    EXPECT_EQ(fwtest::ReadFile(path), whole);

    for (const platform::SaveStep step :
         {platform::SaveStep::Write, platform::SaveStep::Sync, platform::SaveStep::Rename}) {
        // The eight keys once took eight saves: every one of them is a point to be killed at.
        for (int occurrence = 1; occurrence <= 8; ++occurrence) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << ", save " << occurrence);
            // Put back for each round, since a round may have left the new settings in place,
            // which would hide a save that changed nothing.
            fwtest::WriteFile(path, kEarlierSettings);
            const bool killed = fwtest::KillDuringSave(
                step, [&] { SaveSerialSettings(path, block); }, occurrence);
            const std::string text = fwtest::ReadFile(path).value_or("");
            EXPECT_TRUE(text == kEarlierSettings || text == whole) << text;
            // No kill means the save ended before reaching this step that many times. Its result
            // must then be complete, and higher counts could not be reached either, so the loop
            // goes on to the next step. A save that renames once is killed at occurrence 1 and
            // ends at occurrence 2.
            if (!killed) {
                EXPECT_EQ(text, whole) << "a save that ended is complete";
                break;
            }
        }
    }
    fwtest::ExpectSaveSurvivesFaults([&](const std::string& file) { return SaveSerialSettings(file, block); },
                                     "SN_SETTING.ini");
}

// A fifo (or a link to one) in the settings file's place gives the defaults at once and is no file
// to save; the start of the program does not wait for its other end.
TEST(SerialSettingsFile, AFifoInItsPlaceIsNoSettingsFile) {
    fwtest::TestFolder folder("serialforge-fifo");
    const std::string fifo = folder / "SN_SETTING.ini";
    // Nobody opens the other end, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder / "link.ini";
    // The target is relative and resolves from the link's own folder, so it leads to the fifo
    // beside it.
    ASSERT_EQ(symlink("SN_SETTING.ini", link.c_str()), 0);
    for (const std::string& path : {fifo, link}) {
        // Loading and saving both run under the time limit, so a wait in either fails the test
        // instead of hanging it. The save is tried only once the load has given the defaults, and
        // it must report failure.
        EXPECT_TRUE(fwtest::AnswersWithin(5, [&] {
            return LoadSerialSettings(path) == SerialSettings() && !SaveSerialSettings(path, NewBlock());
        })) << path;
    }
}

TEST(SerialSettingsFile, BesideTheProgramOrInTheUsersFolder) {
    fwtest::TestFolder folder("serialforge-where");
    // Keeps the per-user folder inside the test folder, so the test neither reads nor changes the
    // settings of whoever runs it.
    fwtest::ScopedEnv registry("FUSEWRIGHT_REGISTRY_DIR", (folder / "registry").c_str());
    // Only the folder of this path counts here: no program file is created at it.
    platform::OverrideProgramPathForTesting(folder / "Serialforge");
    EXPECT_EQ(SettingsFilePath(), folder / "SN_SETTING.ini");

    // A folder that cannot be written (here: one that is not there) sends the file to the user's.
    platform::OverrideProgramPathForTesting(folder / "missing/Serialforge");
    const std::string userPath = folder / "registry/user/SN_SETTING.ini";
    EXPECT_EQ(SettingsFilePath(), userPath);
    ASSERT_TRUE(SaveSerialSettings(userPath, SerialSettings()));
    // By now the user's folder must exist, open to its owner alone. The mask leaves just the
    // permission bits to compare.
    EXPECT_EQ(fwtest::ModeOf(folder / "registry/user") & 0777, 0700u);
    platform::OverrideProgramPathForTesting("");
}

}  // namespace
}  // namespace serialforge
