/*
 * Tests how version lists and support body lists are read from a main file and any number of
 * special files, plain or enciphered. Each test writes its lists into a test folder, loads them
 * and compares the merged result, the log and the message boxes. Slots for versions are reserved
 * by the counts the files state, while the entries themselves are packed from the front, so the
 * two numbers may differ. The enciphered cases also count the plain copies in the temporary
 * folder, which must be the same before and after a load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fusewright/support/SupportLists.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "platform/TempDir.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

using fusewright::VersionLists;
using Names = std::vector<std::string>;

// The plain copies the decrypter has in the private temporary folder now.
size_t PlainCopies() {
    size_t n = 0;
    for (const std::string& name : fwtest::FolderEntries(platform::PrivateTempDir())) {
        // rfind with position 0 can match at the start only, so this is a test for the prefix.
        n += name.rfind("data-", 0) == 0 ? 1 : 0;
    }
    return n;
}

// The count is passed as text and not derived from the entries, so a test can write it in
// hexadecimal, state too many or leave gaps in the keys.
std::string VersionFile(const std::string& count,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        const std::string& beta = "") {
    std::string text =
        "[TOOLVERSION]\nBETAVERSION=" + beta + "\n[FIRMWAREVERSION]\nVERSION_COUNT=" + count + "\n";
    for (const auto& [key, value] : entries) {
        text += key + "=" + value + "\n";
    }
    return text;
}

// Returns one name per slot, including the empty ones at the end, so the comparison also shows how
// many slots there are.
Names SlotNames(const tagVersionListInfo& record) {
    Names names;
    for (const C_CLString& name : record.FileName) {
        names.push_back(name.GetString());
    }
    return names;
}

class SupportListsTest : public testing::Test {
protected:
    // Writes a list file and returns its path, ready to be passed to a loader.
    std::string File(const std::string& name, const std::string& content) {
        fwtest::WriteFile(folder_ / name, content);
        return folder_ / name;
    }
    fwtest::TestFolder folder_{"support-lists"};
};

TEST_F(SupportListsTest, VersionListsPackValidEntriesIntoTheSlots) {
    // Two of the four entries count. "TWO,0x1" has too few fields and "FOUR,1,2,3" too many, while
    // "GAP,,0x104,684" passes because the empty field is skipped.
    const std::string main = File("main.lst", VersionFile("4",
                                                          {{"VERSION_0000", "WTR_STD_MAIN,0x103,0x2AB"},
                                                           {"VERSION_0001", "TWO,0x1"},
                                                           {"VERSION_0002", "GAP,,0x104,684"},
                                                           {"VERSION_0003", "FOUR,1,2,3"}},
                                                          "Beta 2"));
    const std::string special = File("special.lst", VersionFile("0x3", {{"VERSION_0000", "S0,1,2"},
                                                                        {"VERSION_0001", "S1,3,4"},
                                                                        {"VERSION_0002", "S2,5,6"}}));
    VersionLists lists;
    // A special file that does not exist is passed over and the load still succeeds.
    EXPECT_EQ(fusewright::LoadVersionList(main, {special, folder_ / "missing.lst"}, lists), 0u);
    EXPECT_EQ(lists.betaVersion, "Beta 2");
    ASSERT_TRUE(lists.record);
    const tagVersionListInfo& r = *lists.record;
    // 4 from the main file and 3 from the special one reserve 7 slots. The 5 valid entries move up
    // to the front, which leaves the last two slots empty.
    EXPECT_EQ(r.dwCount, 7u) << "the counts, not the valid entries";
    EXPECT_EQ(SlotNames(r), (Names{"WTR_STD_MAIN", "GAP", "S0", "S1", "S2", "", ""}));
    EXPECT_EQ(r.HDBVersion, (std::vector<uint32_t>{0x103, 0x104, 1, 3, 5, 0, 0}));
    EXPECT_EQ(r.CheckSum, (std::vector<uint32_t>{0x2AB, 684, 2, 4, 6, 0, 0}));
    // The found versions start out equal to the versions listed.
    EXPECT_EQ(r.FoundVersion, r.HDBVersion);
}

// Covers loads that return the error code and yet may hand over a record with whatever could be
// read.
TEST_F(SupportListsTest, VersionListFailures) {
    struct Case {
        const char* what;
        std::string main;
        std::vector<std::string> specials;
        uint32_t count;  // 0: no record handed over
        Names names;
    };
    const std::string twoValid =
        File("two.lst", VersionFile("2", {{"VERSION_0000", "A,1,2"}, {"VERSION_0001", "B,3,4"}}));
    // VERSION_0001 is absent, so reading ends there and the entry C after it is not reached,
    // although the count of 3 still reserves three slots.
    const std::string gap =
        File("gap.lst", VersionFile("3", {{"VERSION_0000", "A,1,2"}, {"VERSION_0002", "C,1,2"}}));
    // Whichever file has the gap, the total is 3 + 2 = 5 slots. With the gap in the main file the
    // names are A, then A and B from the special file; the other way round they are A, B, A.
    const std::vector<Case> cases = {
        {"a missing main file, no special", folder_ / "missing.lst", {}, 0, {}},
        {"a main file without entries; the special one still counts",
         File("zero.lst", VersionFile("0", {})),
         {twoValid},
         2,
         {"A", "B"}},
        {"an empty entry ends the main file only", gap, {twoValid}, 5, {"A", "A", "B", "", ""}},
        {"an empty entry ends a special file", twoValid, {gap}, 5, {"A", "B", "A", "", ""}},
        {"a count beyond what keys can number is clamped",
         File("huge.lst", VersionFile("0xFFFFFFFF", {})),
         {},
         fusewright::kMaxVersionCount,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VersionLists lists;
        EXPECT_EQ(fusewright::LoadVersionList(c.main, c.specials, lists), 0xA0000003u);
        ASSERT_EQ(lists.record.has_value(), c.count > 0);
        if (c.count > 0) {
            EXPECT_EQ(lists.record->dwCount, c.count);
            Names names = SlotNames(*lists.record);
            // Cuts the list to the names the case states; the clamped count gives far too many
            // empty slots to write out.
            names.resize(c.names.size());
            EXPECT_EQ(names, c.names);
        }
    }
    // 4294967295 is the 0xFFFFFFFF of the last case. Four hexadecimal digits can number 65536
    // keys, which is where the limit comes from.
    EXPECT_NE(fwtests::LogText().find("VERSION_COUNT 4294967295 is more than 65536 keys can number"),
              std::string::npos);
}

TEST_F(SupportListsTest, KeysNumberInLowerCaseHexadecimal) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 11; ++i) {
        char key[16];
        // The eleventh key is written with a capital A, while the others have digits alone. That
        // format has no conversion, so the extra argument is ignored.
        std::snprintf(key, sizeof key, i == 10 ? "VERSION_000A" : "VERSION_%04x", i);
        entries.push_back({key, std::string("N").append(std::to_string(i)).append(",1,1")});
    }
    VersionLists lists;
    ASSERT_EQ(fusewright::LoadVersionList(File("hex.lst", VersionFile("11", entries)), {}, lists), 0u);
    // N10 in the last slot shows that entry 10 was looked up as 000a; a decimal 0010 would have
    // found nothing.
    EXPECT_EQ(SlotNames(*lists.record).back(), "N10") << "the lookup ignores case";
}

TEST_F(SupportListsTest, OnlyThePlainCopyOfAnEncipheredFileIsDeleted) {
    const std::string main =
        File("main.lst", fwtests::Sealed(VersionFile("1", {{"VERSION_0000", "ENC,7,8"}})));
    const std::string special = File("special.lst", VersionFile("1", {{"VERSION_0000", "PLAIN,1,2"}}));
    // Counted beforehand because the temporary folder may hold copies from elsewhere; the load
    // must leave the number as it was.
    const size_t before = PlainCopies();
    for (int round = 0; round < 2; ++round) {  // the second round deciphers the main file anew
        SCOPED_TRACE(round);
        VersionLists lists;
        ASSERT_EQ(fusewright::LoadVersionList(main, {special}, lists), 0u);
        EXPECT_EQ(SlotNames(*lists.record), (Names{"ENC", "PLAIN"}));
        EXPECT_EQ(PlainCopies(), before);
        // A plain list is read in place, so deleting what was read would destroy the user's own
        // file. The enciphered original must survive as well.
        EXPECT_TRUE(fwtest::ReadFile(special).has_value());
        EXPECT_TRUE(fwtest::ReadFile(main).has_value());
    }
}

TEST_F(SupportListsTest, SupportBodyLists) {
    // Catches the message box that the gap in the list brings up, so it can be compared.
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    std::string sixteen = "[BODYLIST]\nBodyListCount=16\n";
    for (int i = 0; i < 16; ++i) {
        char line[32];
        // The key has three hexadecimal digits and the name a decimal number, so the last line is
        // "BodyName00f=B15".
        std::snprintf(line, sizeof line, "BodyName%03x=B%d\n", i, i);
        sixteen += line;
    }
    const std::string gap =
        File("gap.lst", "[BODYLIST]\nBodyListCount=3\nBodyName000=ZT200A\nBodyName002=ZT300B\n");
    const std::string enciphered =
        File("enc.lst", fwtests::Sealed("[BODYLIST]\nBodyListCount=1\nBodyName000=ZT500\n"));
    const std::string many = File("many.lst", sixteen);
    const size_t before = PlainCopies();

    std::optional<Names> bodies;
    EXPECT_EQ(fusewright::LoadSupportBodyList(gap, {enciphered, folder_ / "missing.lst", many}, bodies), 0u);
    ASSERT_TRUE(bodies);
    // 1 + 1 + 16 = 18. The first list ends at its missing BodyName001, so ZT300B is not taken, and
    // the missing file adds nothing.
    ASSERT_EQ(bodies->size(), 18u);
    EXPECT_EQ((Names(bodies->begin(), bodies->begin() + 3)), (Names{"ZT200A", "ZT500", "B0"}));
    EXPECT_EQ(bodies->back(), "B15") << "BodyName00f";
    // Just the gap raises a box; the list file that does not exist is passed over without one.
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Read BodyName001 in \"" + gap + "\" fail, please check!");
    EXPECT_EQ(ui.Messages()[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(PlainCopies(), before);

    // Emptied so that the check below shows what the second load did, not what the first one left.
    bodies.reset();
    EXPECT_EQ(
        fusewright::LoadSupportBodyList(folder_ / "missing.lst",
                                        {File("huge.lst", "[BODYLIST]\nBodyListCount=0x7FFFFFFF\n")}, bodies),
        0u);
    EXPECT_FALSE(bodies) << "no names: the agent keeps its list";
    // 2147483647 is 0x7FFFFFFF, and three hexadecimal digits can number 4096 keys.
    EXPECT_NE(fwtests::LogText().find("BodyListCount 2147483647 is more than 4096 keys"), std::string::npos);
}

}  // namespace
