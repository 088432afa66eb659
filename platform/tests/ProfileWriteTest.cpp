// Writing INI profiles: in-place updates that keep every other byte, new keys and sections,
// deletions, line ends, and the atomic replacement of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Profile.h"
#include "platform/SafeSave.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::FolderEntries;
using fwtest::ModeOf;
using fwtest::ReadFile;
using fwtest::TestFolder;
using fwtest::WriteFile;
using platform::WritePrivateProfileString;

// Each test starts with a fresh folder in which test.ini does not exist. The tests for new files
// and for deletions on a missing file count on that.
class ProfileWrite : public ::testing::Test {
protected:
    std::string Path() const { return folder_ / "test.ini"; }
    // Null arguments pass through untouched because they carry meaning: a null value deletes the
    // key, and a null key deletes the section.
    bool Write(const char* section, const char* key, const char* value) {
        return WritePrivateProfileString(section, key, value, Path().c_str());
    }
    // A missing file reads as "<missing>", so a failed comparison prints that text instead of
    // reading an empty optional.
    std::string Content() const { return ReadFile(Path()).value_or("<missing>"); }

    TestFolder folder_;
};

// The text sets traps for a loose search: the key name inside a comment, the same key in another
// section, and a second [option] that differs only in case. The tests compute their expected text
// with find(), which takes the first match, so the order of these lines matters.
const char kOriginal[] =
    "; Fusewright settings\r\n"
    "\r\n"
    "[OPTION]\r\n"
    "  BODY_NAME = ZT100   \r\n"
    ";BODY_NAME=commented\r\n"
    "Speed=3\r\n"
    "\r\n"
    "[Other]\r\n"
    "body_name=untouched\r\n"
    "\r\n"
    "[option]\r\n"
    "BODY_NAME=duplicate section\r\n";

TEST_F(ProfileWrite, UpdateInPlaceKeepsEveryOtherByte) {
    WriteFile(Path(), kOriginal);
    ASSERT_TRUE(Write("option", "body_name", "ZT200"));
    std::string expected = kOriginal;
    // 22 is the length of the whole old line without its CR LF: 2 blanks, 9 for the name, 3 for "
    // = ", 5 for ZT100 and 3 blanks behind it. The indent, the file's spelling of the name and the
    // blanks around "=" stay; the blanks after the old value go with it.
    expected.replace(expected.find("  BODY_NAME = ZT100   "), 22, "  BODY_NAME = ZT200");
    EXPECT_EQ(Content(), expected);
    EXPECT_EQ(platform::ProfileString("OPTION", "BODY_NAME", "", Path()), "ZT200");
}

TEST_F(ProfileWrite, UpdateToEmptyValue) {
    WriteFile(Path(), "[s]\nk=old\nj=1\n");
    ASSERT_TRUE(Write("s", "k", ""));
    EXPECT_EQ(Content(), "[s]\nk=\nj=1\n");
    // An empty value still counts as present: the result is an empty string, not the nullopt that
    // an absent key gives.
    EXPECT_EQ(platform::FindProfileValue("s", "k", Path()), std::string());
}

// A value with blanks of its own in front once gained one more blank on every write of the same
// text ("k= v" became "k=  v", then "k=   v"): its blanks now replace the line's.
TEST_F(ProfileWrite, ValueWithLeadingBlanksReplacesTheLinesBlanks) {
    // In the first row the blank before "=" belongs to the name's side and stays, while the one
    // after it gives way to the value's two: "k = old" becomes "k =  new".
    const struct {
        const char* file;
        const char* value;
        const char* expected;
    } cases[] = {
        {"[s]\nk = old\n", "  new", "[s]\nk =  new\n"},
        {"[s]\nk=\t old\n", " \"v\" ", "[s]\nk= \"v\" \n"},
        {"[s]\nk= \"v\" \n", " \"v\" ", "[s]\nk= \"v\" \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(Path(), c.file);
        ASSERT_TRUE(Write("s", "k", c.value));
        // The second write starts from the result of the first, so blanks that pile up from write
        // to write would show here.
        ASSERT_TRUE(Write("s", "k", c.value));
        EXPECT_EQ(Content(), c.expected);
    }
}

TEST_F(ProfileWrite, FirstOfDuplicateKeysIsUpdated) {
    WriteFile(Path(), "[s]\r\nk=1\r\nK=2\r\n");
    // The section is asked for as "S" and found as [s]. Only the first line that matches the key
    // changes; the later K=2 keeps both its value and its place.
    ASSERT_TRUE(Write("S", "k", "9"));
    EXPECT_EQ(Content(), "[s]\r\nk=9\r\nK=2\r\n");
}

TEST_F(ProfileWrite, NewKeyGoesAfterTheLastNonBlankLineOfTheSection) {
    WriteFile(Path(), kOriginal);
    ASSERT_TRUE(Write("OPTION", "Mode", "fast"));
    std::string expected = kOriginal;
    // 9 is the length of "Speed=3" with its CR LF. The new line therefore stands before the blank
    // line that separates the section from [Other], and in the first [OPTION] rather than in the
    // later [option].
    expected.insert(expected.find("Speed=3\r\n") + 9, "Mode=fast\r\n");
    EXPECT_EQ(Content(), expected);
}

TEST_F(ProfileWrite, NewKeyAfterATrailingComment) {
    WriteFile(Path(), "[a]\nx=1\n; end of a\n\n\n[b]\n");
    ASSERT_TRUE(Write("a", "y", "2"));
    // A comment counts as a non-blank line, so the key goes below it, and both blank lines still
    // separate the sections.
    EXPECT_EQ(Content(), "[a]\nx=1\n; end of a\ny=2\n\n\n[b]\n");
}

TEST_F(ProfileWrite, NewKeyInTheLastSectionOfAFileWithoutFinalLineEnd) {
    WriteFile(Path(), "[a]\r\nx=1");
    ASSERT_TRUE(Write("a", "y", "2"));
    // The unfinished last line first gets the line end that the file uses elsewhere. Without it
    // the two entries would run together as "x=1y=2".
    EXPECT_EQ(Content(), "[a]\r\nx=1\r\ny=2\r\n");
}

TEST_F(ProfileWrite, NewSectionGoesAtTheEnd) {
    WriteFile(Path(), kOriginal);
    ASSERT_TRUE(Write("  New Section ", "  key ", "value"));
    // Blanks around the section and key names are trimmed before they are written. The new header
    // follows the last line directly, with no blank line put between.
    EXPECT_EQ(Content(), std::string(kOriginal) + "[New Section]\r\nkey=value\r\n");
}

// The three writes take the three ways a line comes about: a new key, a new section and an update.
// Each must take its line end from the file and not fall back to the CR LF of new files.
TEST_F(ProfileWrite, LfFileStaysLf) {
    WriteFile(Path(), "[a]\nx=1\n");
    ASSERT_TRUE(Write("a", "y", "2"));
    ASSERT_TRUE(Write("b", "z", "3"));
    ASSERT_TRUE(Write("a", "x", "4"));
    EXPECT_EQ(Content(), "[a]\nx=4\ny=2\n[b]\nz=3\n");
}

TEST_F(ProfileWrite, NewFileUsesCrLfAndBuildsUpLikeWindows) {
    ASSERT_TRUE(Write("App1", "key1", "string1"));
    EXPECT_EQ(Content(), "[App1]\r\nkey1=string1\r\n");
    ASSERT_TRUE(Write("App1", "key2", "string2"));
    ASSERT_TRUE(Write("App1", "key3", "string3"));
    ASSERT_TRUE(Write("App2", "key4", "string4"));
    ASSERT_TRUE(Write("App3", "key5", "string5"));
    // Keys gather under their own header in the order they were written, and a new header follows
    // the section before it without a blank line.
    EXPECT_EQ(Content(),
              "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n"
              "[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=string5\r\n");

    // A null value deletes the key; deleting it again changes nothing.
    ASSERT_TRUE(Write("App1", "key2", nullptr));
    const std::string afterDelete =
        "[App1]\r\nkey1=string1\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=string5\r\n";
    EXPECT_EQ(Content(), afterDelete);
    ASSERT_TRUE(Write("App1", "key2", nullptr));
    EXPECT_EQ(Content(), afterDelete);

    // A null key deletes the section, whatever the value.
    ASSERT_TRUE(Write("App1", nullptr, "string1"));
    EXPECT_EQ(Content(), "[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=string5\r\n");
    ASSERT_TRUE(Write("App2", nullptr, nullptr));
    EXPECT_EQ(Content(), "[App3]\r\nkey5=string5\r\n");
    ASSERT_TRUE(Write("App3", "key5", nullptr));
    // Deleting the last key leaves its header standing; only a null key removes the header.
    EXPECT_EQ(Content(), "[App3]\r\n");
}

TEST_F(ProfileWrite, DeleteKeyKeepsEveryOtherByte) {
    WriteFile(Path(), kOriginal);
    ASSERT_TRUE(Write("OPTION", "speed", nullptr));
    std::string expected = kOriginal;
    // The line goes together with its CR LF, 9 bytes in all. A line end left behind would show up
    // as an extra blank line.
    expected.erase(expected.find("Speed=3\r\n"), 9);
    EXPECT_EQ(Content(), expected);
}

TEST_F(ProfileWrite, DeleteSectionRemovesEveryOccurrenceWithItsLines) {
    WriteFile(Path(), kOriginal);
    ASSERT_TRUE(Write("Option", nullptr, nullptr));
    // A section reaches up to the next header, so the blank line after Speed=3 goes with [OPTION].
    // The blank line before the second [option] belongs to [Other] and stays.
    EXPECT_EQ(Content(),
              "; Fusewright settings\r\n"
              "\r\n"
              "[Other]\r\n"
              "body_name=untouched\r\n"
              "\r\n");
    // The default comes back only if no [option] is left; with just the first one removed, the
    // reader would find "duplicate section".
    EXPECT_EQ(platform::ProfileString("option", "BODY_NAME", "gone", Path()), "gone");
}

// 100,000 headers of one name once took minutes to delete, one rescan and one shift of the whole
// file per header; now it is one pass.
TEST_F(ProfileWrite, DeletingASectionThatOccursVeryOftenIsOnePass) {
    // Sections that must stay stand on both sides of the run, so the result shows that deletion
    // starts and stops at the right header. The name [Keep2] also follows the last deleted header
    // directly.
    std::string text = "[keep]\r\nk=v\r\n";
    for (int i = 0; i < 100000; ++i)
        text += "[s]\r\n";
    text += "[Keep2]\r\n";
    WriteFile(Path(), text);
    ASSERT_TRUE(Write("S", nullptr, nullptr));
    EXPECT_EQ(Content(), "[keep]\r\nk=v\r\n[Keep2]\r\n");
}

// Deleting what is not there is a success, and it must not leave an empty file behind.
TEST_F(ProfileWrite, DeletingOnAMissingFileCreatesNothing) {
    EXPECT_TRUE(Write("s", "k", nullptr));
    EXPECT_TRUE(Write("s", nullptr, nullptr));
    EXPECT_FALSE(ReadFile(Path()).has_value());
}

TEST_F(ProfileWrite, ValuesReadBackWithTheReaderRules) {
    ASSERT_TRUE(Write("s", "quoted", "\"  kept  \""));
    ASSERT_TRUE(Write("s", "padded", "  trimmed  "));
    // The reader takes off one surrounding pair of quotes and keeps the blanks inside them, while
    // unquoted values are trimmed. A caller who needs outer blanks back has to write the quotes as
    // part of the value.
    EXPECT_EQ(platform::ProfileString("s", "quoted", "", Path()), "  kept  ");
    EXPECT_EQ(platform::ProfileString("s", "padded", "", Path()), "trimmed");
}

TEST_F(ProfileWrite, RefusedArguments) {
    // A null section is refused as soon as a key comes with it; only all three arguments null
    // together are accepted.
    EXPECT_FALSE(Write(nullptr, "k", "v"));
    EXPECT_FALSE(Write("s", "", "v"));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", ""));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", nullptr));
    EXPECT_TRUE(Write(nullptr, nullptr, nullptr));  // the cache flush of the original API
    // Neither the refused calls nor the flush may have created the file.
    EXPECT_FALSE(ReadFile(Path()).has_value());
    // A missing folder is not made.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", (folder_ / "no/such/folder.ini").c_str()));
}

// What the readers could not find again is refused and writes nothing. A value with a line end once
// went into the file as it was, adding a section and a key of its own.
TEST_F(ProfileWrite, WritesThatCouldNotBeReadBackAreRefused) {
    WriteFile(Path(), "[s]\r\nk=old\r\n");
    // Line ends are refused in the value, the section and the key alike. The last three rows are
    // keys that would read back as something else: "a=b" with "v" would give the line "a=b=v",
    // which is key "a" with value "b=v"; " ;k" would become a comment, and "[x]" looks like a
    // header.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"s", "k", "v\x0F:\xBB\xBF[s]\nk=ol\xFF"},
        {"s", "k", "v\r\n[x]\r\ny=1"},
        {"s", "k", "cr\ronly"},
        {"s\nx", "k", "v"},
        {"s", "k\r", "v"},
        {"s", "a=b", "v"},
        {"s", " ;k", "v"},
        {"s", "[x]", "v"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(Write(c.section, c.key, c.value));
        EXPECT_EQ(Content(), "[s]\r\nk=old\r\n");
    }
    // The second row carried a section and a key of its own in its value; neither may be found
    // afterwards.
    EXPECT_EQ(platform::FindProfileValue("x", "y", Path()), std::nullopt);
    // Deleting such names finds nothing and changes nothing.
    EXPECT_TRUE(Write("s\nx", nullptr, nullptr));
    EXPECT_TRUE(Write("s", "k\n", nullptr));
    EXPECT_EQ(Content(), "[s]\r\nk=old\r\n");
}

TEST_F(ProfileWrite, BackslashPath) {
    // The folder has to exist beforehand, because a write does not make missing folders.
    ASSERT_EQ(mkdir((folder_ / "DeviceInfo").c_str(), 0700), 0);
    const std::string windowsPath = folder_.Path() + "\\DeviceInfo\\Fusewright.ini";
    ASSERT_TRUE(WritePrivateProfileString("OPTION", "BODY_NAME", "ZT100", windowsPath.c_str()));
    // Reading back through a path with slashes shows that the backslashes were taken as separators
    // and not as part of one long file name.
    EXPECT_EQ(ReadFile(folder_ / "DeviceInfo/Fusewright.ini"),
              std::string("[OPTION]\r\nBODY_NAME=ZT100\r\n"));
}

TEST_F(ProfileWrite, ReplacementLeavesNoTemporaryFileAndKeepsTheMode) {
    WriteFile(Path(), "[s]\nk=1\n");
    // The save puts a new file in place of the old one, so the mode survives only if it is carried
    // over.
    ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Write("s", "k", std::to_string(i).c_str()));
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"test.ini"});
    EXPECT_EQ(ModeOf(Path()), 0640u);
}

TEST_F(ProfileWrite, WritingThroughALinkKeepsTheLink) {
    // The name the test writes through is a link to real.ini. Renaming a new file onto the link
    // itself would turn it into a regular file and leave real.ini with the old value.
    WriteFile(folder_ / "real.ini", "[s]\nk=1\n");
    ASSERT_EQ(symlink("real.ini", Path().c_str()), 0);
    ASSERT_TRUE(Write("s", "k", "2"));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report on real.ini.
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(folder_ / "real.ini"), std::string("[s]\nk=2\n"));
}

TEST_F(ProfileWrite, UnreadableFileIsNotReplaced) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteFile(Path(), "[s]\nk=1\n");
    // Mode 0200 allows writing but not reading. A writer that took the unreadable file for an
    // empty one would replace it and lose k=1, so it has to fail instead.
    ASSERT_EQ(chmod(Path().c_str(), 0200), 0);
    EXPECT_FALSE(Write("s", "j", "2"));
    ASSERT_EQ(chmod(Path().c_str(), 0600), 0);
    EXPECT_EQ(Content(), "[s]\nk=1\n");
}

TEST_F(ProfileWrite, WritableFileInAFolderThatIsNot) {
    // With no new file possible beside it, app.ini can only be rewritten in place, and the write
    // must still succeed.
    const std::string sub = folder_ / "readonly";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string path = sub + "/app.ini";
    WriteFile(path, "[s]\r\nk=1\r\n");
    ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
    // Root may write any folder: the refusal comes through the save's seam as well.
    platform::SetSaveStepHook(
        [](platform::SaveStep step) { return step == platform::SaveStep::Create ? EACCES : 0; });
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "2", path.c_str()));
    // The hook is not tied to the fixture, so it has to be cleared here or it would act on the
    // saves of later tests.
    platform::SetSaveStepHook({});
    // The folder becomes writable again, since its entries could not be removed otherwise.
    ASSERT_EQ(chmod(sub.c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(path), std::string("[s]\r\nk=2\r\n"));
    EXPECT_EQ(FolderEntries(sub), std::vector<std::string>{"app.ini"});
}

TEST_F(ProfileWrite, SurvivesKillsAndAFullDisk) {
    // 20,000 bytes are far more than the 10 bytes of the earlier file, so the save needs space
    // that the full disk does not have.
    const std::string value(20000, 'v');
    fwtest::ExpectSaveSurvivesFaults(
        [&](const std::string& path) {
            return WritePrivateProfileString("s", "k", value.c_str(), path.c_str());
        },
        "app.ini");
    // In place, where the folder may not be written: a full disk refuses before the file changes.
    fwtest::FullFolder full;
    WriteFile(full / "app.ini", "[s]\r\nk=1\r\n");
    // The earlier file has to be written before this, while there is still space and new files are
    // allowed.
    full.Fill();
    full.RefuseNewFiles();
    EXPECT_FALSE(WritePrivateProfileString("s", "k", value.c_str(), (full / "app.ini").c_str()));
    EXPECT_EQ(ReadFile(full / "app.ini"), std::string("[s]\r\nk=1\r\n"));
    EXPECT_EQ(full.Entries(), std::vector<std::string>{"app.ini"});
}

// Several keys in one save end byte for byte as the same writes one after the other would, whatever
// the earlier file looks like: each write starts from what the one before would have saved.
TEST_F(ProfileWrite, SeveralKeysInOneSaveEndAsSeparateWritesWould) {
    // "Size" and "size" are one key, so the later pair overwrites the earlier one but keeps the
    // spelling on the line: the result is "Size= spaced". The list therefore checks that pairs are
    // applied in order.
    const std::vector<platform::ProfileKeyValue> values = {
        {"Size", "64"}, {"Target", "-1"}, {"New", "x"}, {"size", " spaced"}, {"Other", ""},
    };
    const struct {
        const char* what;
        const char* earlier;  // nullptr: no file
    } cases[] = {
        {"no file", nullptr},
        {"empty", ""},
        {"everything as it will be", "[S]\r\nSize= spaced\r\nTarget=-1\r\nNew=x\r\nOther=\r\n"},
        {"other sections, comments, blanks, a later duplicate",
         "; c\n[a]\nSize=1\n\n[ s ]\n  size = 2  \n;Target=c\n\n\n[S]\nTarget=dup\n"},
        {"no line end at the end", "[S]\nSize=2"},
        {"first line end a lone CR, then a blank line of a lone LF", "[x]\r[S]\nSize=1\n\n[y]\r"},
        {"byte order mark, CR LF", "\xEF\xBB\xBF[S]\r\nTarget=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string one = folder_ / "one.ini", separate = folder_ / "separate.ini";
        // The files of the previous round must go, or the case without a file would start from
        // them. Failure is expected when there is nothing to remove.
        unlink(one.c_str());
        unlink(separate.c_str());
        if (c.earlier != nullptr) {
            WriteFile(one, c.earlier);
            WriteFile(separate, c.earlier);
        }
        ASSERT_TRUE(platform::WritePrivateProfileKeys("S", values, one));
        for (const auto& [key, value] : values)
            ASSERT_TRUE(WritePrivateProfileString("S", key.c_str(), value.c_str(), separate.c_str()));
        // The two results are compared with each other, so this holds for each earlier text
        // without spelling out what it turns into.
        EXPECT_EQ(ReadFile(one), ReadFile(separate));
    }
    // One key that could not be read back refuses them all.
    WriteFile(Path(), "[S]\r\nSize=1\r\n");
    // The valid "Size" comes first, yet the file keeps Size=1: no pair is saved unless all of them
    // can be.
    EXPECT_FALSE(platform::WritePrivateProfileKeys("S", {{"Size", "2"}, {"Bad=Key", "v"}}, Path()));
    EXPECT_FALSE(platform::WritePrivateProfileKeys("S", {{"Size", "2\nX=1"}}, Path()));
    EXPECT_EQ(Content(), "[S]\r\nSize=1\r\n");
}

// Gives "t2k7" for thread 2 and key 7. The "k" keeps the numbers apart: without it, 1 with 11 and
// 11 with 1 would both be "t111".
std::string KeyName(int thread, int key) {
    std::string name = "t";
    name += std::to_string(thread);
    name += 'k';
    name += std::to_string(key);
    return name;
}

// Each write reads the whole file, changes one line and replaces the file. If two writers started
// from the same text, the later replacement would drop the other's key; all 90 keys are there at
// the end only if writes take turns.
TEST_F(ProfileWrite, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = KeyName(t, k);
                EXPECT_TRUE(Write("s", key.c_str(), key.c_str()));
            }
        });
    }
    // All writers must have finished before the file is checked.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = KeyName(t, k);
            // The value equals its key, so a value that ended up under the wrong name shows up as
            // well as a lost one.
            EXPECT_EQ(platform::ProfileString("s", key, "lost", Path()), key);
        }
    }
}

}  // namespace
