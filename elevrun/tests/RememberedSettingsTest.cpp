#include <gtest/gtest.h>
#include <sys/stat.h>

#include "elevrun/RememberedSettings.h"
#include "platform/Profile.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace elevrun {
namespace {

using RS = RememberedSettings;

TEST(RememberedSettings, ValuesReadBackWholeInAPrivateFile) {
    fwtest::TestFolder folder("elevrun-remembered");
    const std::string file = folder / "Quorvane/Elevrun.ini";
    RS settings(file, "alice");
    // The user key itself scrambles to a zero character; the text must still read back whole.
    const std::string awkward = "HOST\\b" + ToUtf8(std::u16string(1, static_cast<char16_t>(RS::kUserKey))) + "b\xC3\xA9";
    ASSERT_TRUE(settings.Save(RS::kUserRole, awkward, RS::kUserKey));
    ASSERT_TRUE(settings.Save(RS::kRememberRole, "1", RS::kFlagKey));
    EXPECT_EQ(settings.Load("", RS::kUserRole, RS::kUserKey), awkward);
    EXPECT_EQ(settings.Load("0", RS::kRememberRole, RS::kFlagKey), "1");
    EXPECT_EQ(settings.Load("0", RS::kForceDialogRole, RS::kFlagKey), "0");  // never stored
    EXPECT_EQ(fwtest::ModeOf(file) & 07777, 0600u);
    EXPECT_EQ(fwtest::ModeOf(folder / "Quorvane") & 07777, 0700u);
    // Another user's section, and no user at all, give the defaults.
    EXPECT_EQ(RS(file, "bob").Load("d", RS::kUserRole, RS::kUserKey), "d");
    EXPECT_FALSE(RS(file, "").Save(RS::kUserRole, "x", RS::kUserKey));
    // The stored text is scrambled, not the user's text.
    const std::string raw = fwtest::ReadFile(file).value_or("");
    EXPECT_EQ(raw.find("HOST"), std::string::npos);
    EXPECT_NE(raw.find("[{6FC59734-AD23-44be-88F6-7ACB571B86D3}_alice]"), std::string::npos);
}

TEST(RememberedSettings, AWiderFileIsMadePrivateOnTheNextSave) {
    fwtest::TestFolder folder("elevrun-remembered");
    const std::string file = folder / "Elevrun.ini";
    fwtest::WriteFile(file, "; old\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(RS(file, "alice").Save(RS::kRememberRole, "1", RS::kFlagKey));
    EXPECT_EQ(fwtest::ModeOf(file) & 07777, 0600u);
}

TEST(RememberedSettings, DamagedValuesGiveTheDefault) {
    const std::string one = RS::Encode(u"A", RS::kFlagKey);
    struct Case {
        std::string value;
        std::optional<std::u16string> text;
    } cases[] = {
        {one, u"A"},
        {one + "7F", u"A"},           // an odd last byte is ignored
        {one.substr(0, 3), std::nullopt},  // half a byte
        {"ZZ" + one, std::nullopt},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RS::Decode(c.value, RS::kFlagKey), c.text) << c.value;
    }
    // Longer texts are cut to the longest stored text.
    const std::u16string longText(RS::kMaxCharacters + 10, u'x');
    EXPECT_EQ(RS::Decode(RS::Encode(longText, RS::kUserKey), RS::kUserKey)->size(), RS::kMaxCharacters);
    for (uint32_t c = 0; c < 0x10000; c += 0x0101) {
        EXPECT_EQ(RS::Unscramble(RS::Scramble(static_cast<uint16_t>(c), RS::kUserKey), RS::kUserKey), c);
    }
}

}  // namespace
}  // namespace elevrun
