// Registry hives as text files: where they live, the value format, round trips, and robustness
// against hand-edited files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::FolderEntries;
using fwtest::ModeOf;
using fwtest::ReadFile;
using fwtest::ScopedEnv;
using fwtest::TestFolder;
using fwtest::WriteFile;
using platform::Hive;

// One environment variable moves both hives into a folder of the test's own, so that no test
// touches the registry files of the user or the system.
class Registry : public ::testing::Test {
protected:
    Registry() : env_("FUSEWRIGHT_REGISTRY_DIR", folder_.Path().c_str()) {}
    std::string UserFile() const { return folder_ / "user/registry.ini"; }
    std::string SystemFile() const { return folder_ / "system/registry.ini"; }
    // Makes the "user" folder itself, so it can be called once per test and only before the first
    // write to that hive; otherwise mkdir fails because the folder exists. A failed assertion here
    // leaves this helper but not the test that called it.
    void WriteUserFile(const std::string& content) {
        ASSERT_EQ(mkdir((folder_ / "user").c_str(), 0700), 0);
        WriteFile(UserFile(), content);
    }

    // Has to stay declared before env_: members are initialized in the order of declaration, and
    // env_ takes its value from this folder's path.
    TestFolder folder_;
    ScopedEnv env_;
};

TEST_F(Registry, WritesSurviveKillsAndAFullDisk) {
    WriteUserFile("[K]\nv=dword:00000001\n");
    const std::string earlier = ReadFile(UserFile()).value_or("");
    const auto write = [] { return platform::RegSetDword(Hive::CurrentUser, "K", "v", 2); };
    // At each of these steps the new text has not yet taken the file's place, so a process killed
    // there must leave the earlier content whole.
    for (const platform::SaveStep step :
         {platform::SaveStep::Write, platform::SaveStep::Sync, platform::SaveStep::Rename}) {
        EXPECT_TRUE(fwtest::KillDuringSave(step, [&] { write(); }));
        EXPECT_EQ(ReadFile(UserFile()), earlier);
    }
    // A killed save cannot clean up after itself, so its leftovers are swept before the folder is
    // listed.
    fwtest::SweepLeftovers(folder_ / "user");
    EXPECT_EQ(fwtest::FolderEntries(folder_ / "user"), std::vector<std::string>{"registry.ini"});

    fwtest::FullFolder full;
    // Overrides the fixture's folder. The same write function now lands on the full disk, which
    // works because the location is looked up again on each call.
    ScopedEnv onFullDisk("FUSEWRIGHT_REGISTRY_DIR", full.Path().c_str());
    ASSERT_EQ(mkdir((full / "user").c_str(), 0700), 0);
    WriteFile(full / "user/registry.ini", earlier);
    // Comes after the folder and the earlier file are made, since both need space.
    full.Fill();
    EXPECT_FALSE(write());
    EXPECT_EQ(ReadFile(full / "user/registry.ini"), earlier);
    EXPECT_EQ(fwtest::FolderEntries(full / "user"), std::vector<std::string>{"registry.ini"});
}

TEST_F(Registry, EnvironmentMovesBothHives) {
    EXPECT_EQ(platform::RegistryFile(Hive::CurrentUser), UserFile());
    EXPECT_EQ(platform::RegistryFile(Hive::LocalMachine), SystemFile());
}

TEST(RegistryLocation, DefaultFiles) {
    // Both variables are taken away first, so a setting on the machine that runs the test cannot
    // decide the result.
    ScopedEnv noDir("FUSEWRIGHT_REGISTRY_DIR", nullptr);
    ScopedEnv noPkexec("PKEXEC_UID", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(platform::RegistryFile(Hive::CurrentUser), "/somewhere/config/Quorvane/registry.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(platform::RegistryFile(Hive::CurrentUser), "/home/someone/.config/Quorvane/registry.ini");
    }
    {
        // The XDG rules call for an absolute path; a relative one is ignored and the folder under
        // HOME is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(platform::RegistryFile(Hive::CurrentUser), "/home/someone/.config/Quorvane/registry.ini");
    }
    // The system hive depends on none of the user's variables.
    EXPECT_EQ(platform::RegistryFile(Hive::LocalMachine), "/etc/Quorvane/registry.ini");
}

TEST(RegistryLocation, UnderPkexecTheInvokingUsersHome) {
    passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root and the user nobody";
    // getpwnam returns a record in static storage that a later lookup may overwrite, so the home
    // folder is copied before the registry code runs.
    const std::string home = nobody->pw_dir;
    ScopedEnv noDir("FUSEWRIGHT_REGISTRY_DIR", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", "/ignored/under/pkexec");
    // pkexec runs the program as root and passes the caller's user id in this variable. The home
    // folder must come from that user's account entry, not from an environment that describes
    // root.
    ScopedEnv uid("PKEXEC_UID", std::to_string(nobody->pw_uid).c_str());
    EXPECT_EQ(platform::RegistryFile(Hive::CurrentUser), home + "/.config/Quorvane/registry.ini");
    EXPECT_EQ(platform::RegistryFile(Hive::LocalMachine), "/etc/Quorvane/registry.ini");
}

// A hive without a file is an ordinary state: it reads as one without keys, and not as an error.
TEST_F(Registry, MissingFileHasNoKeysAndNoValues) {
    EXPECT_FALSE(platform::RegKeyExists(Hive::CurrentUser, "SOFTWARE\\Quorvane"));
    EXPECT_FALSE(platform::RegGetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL").has_value());
    EXPECT_FALSE(platform::RegGetString(Hive::LocalMachine, "SOFTWARE\\Quorvane\\OnlineUpdate", "Path"));
}

TEST_F(Registry, RoundTripWithTheFileFormat) {
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 10));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "SOFTWARE\\Quorvane", "Path", "a \"b\" \\ c"));
    // Numbers are stored as eight lowercase hex digits, so 10 becomes 0000000a. In strings each
    // quote and backslash gets a backslash in front, while the backslashes in the section name
    // stand as they are.
    EXPECT_EQ(ReadFile(UserFile()), std::string("[SOFTWARE\\Quorvane]\n"
                                                "DEBUGLEVEL=dword:0000000a\n"
                                                "Path=\"a \\\"b\\\" \\\\ c\"\n"));
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL"), 10u);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "SOFTWARE\\Quorvane", "Path"),
              std::string("a \"b\" \\ c"));
    // The other hive is another file.
    EXPECT_FALSE(platform::RegGetDword(Hive::LocalMachine, "SOFTWARE\\Quorvane", "DEBUGLEVEL").has_value());
    EXPECT_FALSE(ReadFile(SystemFile()).has_value());
}

TEST_F(Registry, NamesWithoutRegardToCase) {
    ASSERT_TRUE(platform::RegSetDword(Hive::LocalMachine, "SOFTWARE\\Quorvane", "DebugLevel", 3));
    EXPECT_EQ(platform::RegGetDword(Hive::LocalMachine, "software\\QUORVANE", "DEBUGLEVEL"), 3u);
    // Separators in front, at the end and doubled inside do not count, so this path names the same
    // key.
    EXPECT_EQ(platform::RegGetDword(Hive::LocalMachine, "\\SOFTWARE\\\\Quorvane\\", "debuglevel"), 3u);
    // Setting with another spelling updates the same value.
    ASSERT_TRUE(platform::RegSetDword(Hive::LocalMachine, "Software\\Quorvane", "DEBUGLEVEL", 4));
    // An update keeps the spelling that the first write gave to the key and the name; only the
    // data changes.
    EXPECT_EQ(ReadFile(SystemFile()), std::string("[SOFTWARE\\Quorvane]\nDebugLevel=dword:00000004\n"));
}

TEST_F(Registry, ValueExtremesAndSpecialCharacters) {
    const std::string key = "SOFTWARE\\Quorvane\\Test";
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, key, "max", 0xFFFFFFFFu));
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, key, "zero", 0));
    // The file is read line by line, so line ends inside a string have to be stored in an escaped
    // form and still come back exactly, LF and CR LF kept apart.
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, key, "lines", "one\ntwo\r\nthree"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, key, "empty", ""));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, key, "blanks", "  both ends  "));
    // An empty name is allowed and stands for the key's default value.
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, key, "", "the default value"));
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, key, "max"), 0xFFFFFFFFu);
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, key, "zero"), 0u);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, key, "lines"), std::string("one\ntwo\r\nthree"));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, key, "empty"), std::string());
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, key, "blanks"), std::string("  both ends  "));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, key, ""), std::string("the default value"));
    // A name that cannot stand on a value line is refused.
    EXPECT_FALSE(platform::RegSetDword(Hive::CurrentUser, key, "a=b", 1));
    EXPECT_FALSE(platform::RegSetDword(Hive::CurrentUser, key, "line\nbreak", 1));
    // Names are trimmed on reading, so this one would come back as "padded" and never be found
    // under the name it was set with.
    EXPECT_FALSE(platform::RegSetDword(Hive::CurrentUser, key, " padded", 1));
}

TEST_F(Registry, WrongTypeReadsAsMissing) {
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "K", "s", "12"));
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "K", "d", 12));
    // Nothing is converted between types: the string "12" is not read as the number 12, nor the
    // number as a string.
    EXPECT_FALSE(platform::RegGetDword(Hive::CurrentUser, "K", "s").has_value());
    EXPECT_FALSE(platform::RegGetString(Hive::CurrentUser, "K", "d").has_value());
    // Setting another type replaces the value.
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "K", "s", 5));
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, "K", "s"), 5u);
}

TEST_F(Registry, WritesKeepOtherContent) {
    const std::string original =
        "; edited by hand\n"
        "[SOFTWARE\\Other]\n"
        "X=dword:00000001\n"
        "\n"
        "[SOFTWARE\\Quorvane]\n"
        "Keep=\"me\"\n"
        "DEBUGLEVEL=dword:00000001\n"
        "\n"
        "[SOFTWARE\\Last]\n";
    WriteUserFile(original);
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 2));
    std::string expected = original;
    // 25 is the length of the line without its line end: 10 for the name, 1 for "=", 6 for
    // "dword:" and 8 digits. From here on the expected text is changed step by step along with the
    // file.
    expected.replace(expected.find("DEBUGLEVEL=dword:00000001"), 25, "DEBUGLEVEL=dword:00000002");
    EXPECT_EQ(ReadFile(UserFile()), expected);

    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "SOFTWARE\\Quorvane", "New", "v"));
    // 26 is the same line with its line end. The new value goes right below it, before the blank
    // line that separates the next section.
    expected.insert(expected.find("DEBUGLEVEL=dword:00000002\n") + 26, "New=\"v\"\n");
    EXPECT_EQ(ReadFile(UserFile()), expected);

    ASSERT_TRUE(platform::RegDeleteValue(Hive::CurrentUser, "SOFTWARE\\Quorvane", "keep"));
    // 10 bytes: the line Keep="me" and its line end. The value is found although it was asked for
    // as "keep".
    expected.erase(expected.find("Keep=\"me\"\n"), 10);
    EXPECT_EQ(ReadFile(UserFile()), expected);
    EXPECT_FALSE(platform::RegGetString(Hive::CurrentUser, "SOFTWARE\\Quorvane", "Keep").has_value());

    // Deleting what is not there succeeds and leaves the file alone.
    EXPECT_TRUE(platform::RegDeleteValue(Hive::CurrentUser, "SOFTWARE\\Quorvane", "Keep"));
    // Here even the key is missing, and it must not be created by the attempt.
    EXPECT_TRUE(platform::RegDeleteValue(Hive::CurrentUser, "SOFTWARE\\Nowhere", "Keep"));
    EXPECT_EQ(ReadFile(UserFile()), expected);
    EXPECT_EQ(FolderEntries(folder_ / "user"), std::vector<std::string>{"registry.ini"});
}

// "Key \\" was once stored as the section "[Key ]", which reads back trimmed as "Key": every set
// reported success, appended one more section, and nothing could be read back.
TEST_F(Registry, BlanksAndSeparatorsAtTheEndsOfAKeyDoNotCount) {
    const char* const spellings[] = {"Key \\", "\\ Key", " \\Key\\ ", "\\ \\\tKey \\ \\", "Key"};
    uint32_t value = 0;
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        // Each spelling sets the same value, counting from 1 to 5, and each must then read back
        // the newest number through all the others. One that was stored as a key of its own would
        // return an older number or nothing.
        ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, spelling, "v", ++value));
        for (const char* other : spellings) {
            EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, other, "v"), value);
            EXPECT_TRUE(platform::RegKeyExists(Hive::CurrentUser, other));
        }
    }
    ASSERT_TRUE(platform::RegCreateKey(Hive::CurrentUser, "Key \\ "));
    // Five sets and one create leave a single section, with the last number in it.
    EXPECT_EQ(ReadFile(UserFile()), std::string("[Key]\nv=dword:00000005\n"));
    // Blanks inside the path are part of it.
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "Key \\ Sub", "v", 6));
    EXPECT_FALSE(platform::RegGetDword(Hive::CurrentUser, "Key\\Sub", "v").has_value());
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, "Key \\ Sub \\", "v"), 6u);
}

// If only the first line were removed, the next one would take its place and the value would seem
// to be still there. The same name under [Other] belongs to another key and must stay.
TEST_F(Registry, DeletingAValueRemovesEveryOccurrenceOfItsKey) {
    std::string text = "[K]\nkeep=dword:00000001\n";
    for (int i = 0; i < 100000; ++i)
        text += "v=dword:00000002\n";
    text += "[Other]\nv=dword:00000003\n";
    WriteUserFile(text);
    ASSERT_TRUE(platform::RegDeleteValue(Hive::CurrentUser, "K", "V"));
    EXPECT_EQ(ReadFile(UserFile()), std::string("[K]\nkeep=dword:00000001\n[Other]\nv=dword:00000003\n"));
}

TEST_F(Registry, MalformedLinesAreSkipped) {
    // A bad line does not end the search; the reader goes on to the next one with the same name.
    // The number lines fail for wrong digits, for nine digits and for none. In "escaped end\" the
    // last quote is escaped, so the string never closes. The broken header does not start a
    // section, so the lines below it still belong to SOFTWARE\Quorvane.
    WriteUserFile(
        "garbage without equals\n"
        "[SOFTWARE\\Quorvane]\n"
        "DEBUGLEVEL=dword:zz\n"
        "DEBUGLEVEL=dword:123456789\n"
        "DEBUGLEVEL=dword:\n"
        "DEBUGLEVEL=\"unterminated\n"
        "DEBUGLEVEL=text without quotes\n"
        "DEBUGLEVEL=\"escaped end\\\"\n"
        "[broken header\n"
        "=dword:00000001\n"
        "debuglevel = DWORD:0000000F\n"
        "Path=\"inner \" quote\"\n"
        "Path = \"/opt/updater\"\n");
    // The first line that can be read is the last one, DWORD:0000000F, which is 15. Case and the
    // blanks around "=" do not matter.
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL"), 15u);
    // A bare quote inside the string spoils the first Path line, so the second one counts.
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "SOFTWARE\\Quorvane", "Path"),
              std::string("/opt/updater"));
    EXPECT_TRUE(platform::RegKeyExists(Hive::CurrentUser, "SOFTWARE\\Quorvane"));
}

TEST_F(Registry, BinaryJunkDoesNotCrash) {
    std::string junk;
    // 7919 is odd, so each run of 256 steps yields each byte value once, line ends, brackets and
    // zero bytes included. The content is the same on every run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    WriteUserFile(junk);
    EXPECT_FALSE(platform::RegGetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL").has_value());
    // Junk must not block later use either: a value can still be added and read back.
    EXPECT_TRUE(platform::RegSetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 1));
    EXPECT_EQ(platform::RegGetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL"), 1u);
}

TEST_F(Registry, KeysExistWithTheirSubkeys) {
    EXPECT_TRUE(platform::RegCreateKey(Hive::LocalMachine, "SOFTWARE\\Quorvane\\OnlineUpdate"));
    EXPECT_EQ(ReadFile(SystemFile()), std::string("[SOFTWARE\\Quorvane\\OnlineUpdate]\n"));
    EXPECT_TRUE(platform::RegKeyExists(Hive::LocalMachine, "SOFTWARE\\Quorvane\\OnlineUpdate"));
    // The file holds only the section for the full path; the keys above it exist because a section
    // lies below them.
    EXPECT_TRUE(platform::RegKeyExists(Hive::LocalMachine, "software\\quorvane"));
    EXPECT_TRUE(platform::RegKeyExists(Hive::LocalMachine, "SOFTWARE"));
    // This is a prefix of the stored text but not of its parts: a match has to end at a separator.
    EXPECT_FALSE(platform::RegKeyExists(Hive::LocalMachine, "SOFTWARE\\Quorv"));
    EXPECT_FALSE(platform::RegKeyExists(Hive::LocalMachine, "SOFTWARE\\Quorvane\\OnlineUpdate\\More"));
    // Creating what exists changes nothing.
    EXPECT_TRUE(platform::RegCreateKey(Hive::LocalMachine, "software\\quorvane\\onlineupdate"));
    // The parent exists already through its subkey, so no section of its own is added.
    EXPECT_TRUE(platform::RegCreateKey(Hive::LocalMachine, "SOFTWARE\\Quorvane"));
    EXPECT_EQ(ReadFile(SystemFile()), std::string("[SOFTWARE\\Quorvane\\OnlineUpdate]\n"));
}

TEST_F(Registry, FoldersAndFilesAreMadeWithPrivateModesForTheUser) {
    ASSERT_TRUE(platform::RegSetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 1));
    // 077 picks out the bits for the group and others; none may be set, on the folder or on the
    // file.
    EXPECT_EQ(ModeOf(folder_ / "user") & 077, 0u);
    EXPECT_EQ(ModeOf(UserFile()) & 077, 0u);
}

TEST_F(Registry, UnwritableHiveReportsFailure) {
    // No folder can be made under /proc, not even by root, so this fails whoever runs the test.
    ScopedEnv dir("FUSEWRIGHT_REGISTRY_DIR", "/proc/no-such-place");
    EXPECT_FALSE(platform::RegSetDword(Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 1));
    EXPECT_FALSE(platform::RegCreateKey(Hive::LocalMachine, "SOFTWARE\\Quorvane"));
}

}  // namespace
