// Settings: built-in defaults overridden from the settings file.
#include <gtest/gtest.h>

#include <string>

#include "platform/Settings.h"
#include "platform/testing/Files.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::ScopedEnv;
using fwtest::TestFolder;
using fwtest::WriteFile;

TEST(Settings, DefaultFileIsInEtc) {
    ScopedEnv env("FUSEWRIGHT_SETTINGS_FILE", nullptr);
    EXPECT_EQ(platform::SettingsFile(), "/etc/Quorvane/settings.ini");
    // An empty variable counts as no override, so the path falls back to the default instead of
    // becoming an empty string.
    ScopedEnv empty("FUSEWRIGHT_SETTINGS_FILE", "");
    EXPECT_EQ(platform::SettingsFile(), "/etc/Quorvane/settings.ini");
}

TEST(Settings, MissingFileGivesTheBuiltInDefault) {
    TestFolder folder;
    // Nothing creates none.ini, so the lookup below has to survive a file that cannot be opened.
    ScopedEnv env("FUSEWRIGHT_SETTINGS_FILE", (folder / "none.ini").c_str());
    EXPECT_EQ(platform::SettingsFile(), folder / "none.ini");
    EXPECT_EQ(platform::GetSetting("ArchivePassword", "built-in"), "built-in");
}

TEST(Settings, FileOverridesTheDefault) {
    TestFolder folder;
    WriteFile(folder / "settings.ini",
              "; site settings\r\n"
              "[Other]\r\n"
              "ArchivePassword=not this one\r\n"
              "[Settings]\r\n"
              "archivepassword = s3cret;with=chars \r\n"
              "Quoted=\"  padded  \"\r\n"
              "Empty=\r\n");
    ScopedEnv env("FUSEWRIGHT_SETTINGS_FILE", (folder / "settings.ini").c_str());
    // The entry under [Other] comes first but must not match, and the key is found despite its
    // lower case. Blanks around the first equals sign and before the CRLF are dropped, while the
    // later semicolon and equals sign stay in the value.
    EXPECT_EQ(platform::GetSetting("ArchivePassword", "built-in"), "s3cret;with=chars");
    // Quotes are removed but protect the two blanks on each side, which an unquoted value would
    // lose.
    EXPECT_EQ(platform::GetSetting("Quoted", "built-in"), "  padded  ");
    EXPECT_EQ(platform::GetSetting("Empty", "built-in"), "");  // present and empty overrides
    EXPECT_EQ(platform::GetSetting("Missing", "built-in"), "built-in");
    // The built-in default comes back exactly, trailing blanks and all.
    EXPECT_EQ(platform::GetSetting("Missing", " key with blanks  "), " key with blanks  ");
}

}  // namespace
