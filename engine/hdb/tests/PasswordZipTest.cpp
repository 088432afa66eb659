/*
 * Checks the functions of engine::zip on buffers, single files and folder trees. Archives come
 * from ZipBuffer, ZipFileToFile and ZipFolderToFile, from Info-ZIP or from deliberate damage, and
 * are then read back with the unzip functions and compared byte for byte. Beyond the content, the
 * tests look at what a refused read leaves behind: an emptied output buffer and no new files or
 * folders. Where the size limit is not the subject, kAny or kAnyTotal keeps it out of the way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/hdb/PasswordZip.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/Spawn.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/ZipBomb.h"

namespace zip = engine::zip;
using enginetest::Bytes;
using enginetest::BytesOf;
using enginetest::WriteBytes;
using fwtest::ReadBytes;

namespace {

constexpr char kPassword[] = "Pw_for-tests_1234";
// Limits no test archive here comes near.
constexpr zip::Limit kAny = zip::UpTo(zip::kMaxImageSize);
// UnzipToFolder takes a plain byte count where the readers of a single entry take a Limit, hence a
// second constant with the same bound.
constexpr size_t kAnyTotal = zip::kMaxImageSize;

// Zip fields are stored low byte first: the bytes 09 00 give 9. The caller makes sure that at + 1
// lies inside the buffer.
uint16_t Le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The first local-file header of an archive: flags, method and name.
struct LocalHeader {
    uint16_t flags = 0;
    uint16_t method = 0;
    std::string name;
};

// Checks the length and the signature before any field is read. On a mismatch it records a failure
// and returns an empty header, because the ASSERT macros cannot be used in a function that returns
// a value; the caller's own comparisons then run on zeros and an empty name.
LocalHeader FirstLocalHeader(const Bytes& archive) {
    LocalHeader header;
    if (archive.size() < 30 || archive[0] != 'P' || archive[1] != 'K' || archive[2] != 3 || archive[3] != 4) {
        ADD_FAILURE() << "no local-file header";
        return header;
    }
    header.flags = Le16(archive, 6);
    header.method = Le16(archive, 8);
    const uint16_t nameLength = Le16(archive, 26);
    // The name follows the 30 fixed bytes, and bytes 26 and 27 hold its length: "entry.bin" has 9
    // characters and fills bytes 30 to 38.
    header.name.assign(archive.begin() + 30, archive.begin() + 30 + nameLength);
    return header;
}

class PasswordZipTest : public enginetest::NoLeftoversTest {
protected:
    // The test framework builds a new fixture object for each test, so every test gets its own
    // folder and may reuse names such as "out".
    fwtest::TestFolder folder_;
};

TEST_F(PasswordZipTest, BufferRoundTripIsDeflatedAndEncryptedUnderItsName) {
    const Bytes data = fwtest::Pattern(5000, 1);
    Bytes archive;
    ASSERT_TRUE(zip::ZipBuffer(data.data(), data.size(), "entry.bin", kPassword, archive));
    const LocalHeader header = FirstLocalHeader(archive);
    EXPECT_EQ(header.name, "entry.bin");
    EXPECT_EQ(header.method, 8);        // deflate
    EXPECT_EQ(header.flags & 1, 1);     // encrypted
    EXPECT_EQ(header.flags & 0x40, 0);  // not the strong method: the traditional one

    Bytes content;
    ASSERT_TRUE(zip::UnzipFirstEntry(archive.data(), archive.size(), kPassword, kAny, content));
    EXPECT_EQ(content, data);
    // The buffer still holds the 5000 bytes of the good read, so finding it empty afterwards shows
    // that a refused read clears its output.
    EXPECT_FALSE(zip::UnzipFirstEntry(archive.data(), archive.size(), "wrong password", kAny, content));
    EXPECT_TRUE(content.empty());
    EXPECT_FALSE(zip::UnzipFirstEntry(archive.data(), archive.size(), "", kAny, content));
}

// The check byte of the traditional method passes a wrong password about once in 256 tries; the
// complete read must still refuse every one of them.
TEST_F(PasswordZipTest, EveryWrongPasswordFailsEvenPastTheCheckByte) {
    const Bytes data = fwtest::Pattern(300, 2);
    Bytes archive;
    ASSERT_TRUE(zip::ZipBuffer(data.data(), data.size(), "e", kPassword, archive));
    // At about one pass in 256, some 8 of the 2000 guesses are expected to get past the check
    // byte, so the checks behind it are really put to work.
    for (int i = 0; i < 2000; ++i) {
        Bytes content;
        ASSERT_FALSE(
            zip::UnzipFirstEntry(archive.data(), archive.size(), "guess" + std::to_string(i), kAny, content))
            << i;
    }
}

// Every damage is caught: in the data (CRC or inflate), in the recorded length, or in the
// archive's structure.
// Every read is bounded by its caller: an entry longer than the limit is refused, or cut to it
// where the caller takes only the first bytes; an entry longer than it claims is refused.
TEST_F(PasswordZipTest, EntriesAreReadNoFurtherThanTheLimit) {
    const Bytes data = fwtest::Pattern(300, 4);
    Bytes archive;
    ASSERT_TRUE(zip::ZipBuffer(data.data(), data.size(), "entry.bin", kPassword, archive));
    // An unencrypted entry whose data inflates to 1000 zero bytes while its header claims 100.
    const Bytes understated = fwtest::ZipOfDeflated("e", fwtest::DeflatedZeros(1000), 100);
    struct Case {
        const char* what;
        const Bytes& archive;
        zip::Limit limit;
        bool read;
        Bytes content;
    };
    // The limit of 1 << 20 is far above 1000, so the fifth case can fail only over the claimed 100
    // bytes. The last case stops at 50, before the claim is passed, and therefore succeeds with 50
    // zeros.
    const Case cases[] = {
        {"exactly the limit", archive, zip::UpTo(300), true, data},
        {"one byte over the limit", archive, zip::UpTo(299), false, {}},
        {"cut to the first bytes", archive, zip::FirstBytes(201), true,
         Bytes(data.begin(), data.begin() + 201)},
        {"shorter than the first bytes", archive, zip::FirstBytes(400), true, data},
        {"more than the entry claims", understated, zip::UpTo(1 << 20), false, {}},
        {"more than it claims, cut", understated, zip::FirstBytes(50), true, Bytes(50, 0)},
    };
    for (const Case& c : cases) {
        // Three bytes are put in first, so the refused cases, which expect an empty buffer, prove
        // that it was cleared.
        Bytes content = {1, 2, 3};
        // The password is chosen by comparing the archive bytes: the understated archive is not
        // encrypted and is opened with an empty one.
        EXPECT_EQ(zip::UnzipFirstEntry(c.archive.data(), c.archive.size(),
                                       c.archive == archive ? kPassword : "", c.limit, content),
                  c.read)
            << c.what;
        EXPECT_EQ(content, c.content) << c.what;
    }
}

TEST_F(PasswordZipTest, DamagedArchivesFail) {
    const Bytes data = fwtest::Pattern(2000, 3);
    // The damage is tried on an encrypted and on a plain archive, since decryption puts another
    // step between the damaged bytes and the checks.
    for (const char* password : {kPassword, ""}) {
        Bytes archive;
        ASSERT_TRUE(zip::ZipBuffer(data.data(), data.size(), "e.bin", password, archive));
        // The data starts behind the 30 fixed bytes, the 5 characters of "e.bin" and the extra
        // field, whose length stands at offset 28.
        const size_t dataStart = 30 + 5 + Le16(archive, 28);
        struct Damage {
            const char* what;
            Bytes bytes;
        };
        std::vector<Damage> damages;
        Bytes flipped = archive;
        // Traditional encryption puts 12 bytes of its own before the data. Offset 40 lies behind
        // them, so the encrypted form is not merely failing on its check byte.
        flipped[dataStart + 40] ^= 0x01;
        damages.push_back({"one data byte", flipped});
        // The uncompressed size in the central directory (offset 24 of its record).
        Bytes longer = archive;
        // The end record is the last 22 bytes when the archive has no comment, and the directory's
        // offset begins 6 bytes before the end. Three of its four bytes are enough for an archive
        // below 16 MB.
        const size_t central =
            static_cast<size_t>(archive[archive.size() - 6] | archive[archive.size() - 5] << 8 |
                                archive[archive.size() - 4] << 16);
        longer[central + 24] ^= 0x01;
        damages.push_back({"the recorded length", longer});
        // A method this reader does not take: the strong-encryption flag, an unknown compression.
        Bytes strong = archive;
        // Here and for the compression method only the central record is changed; the local header
        // keeps its old value. The refusal has to come from reading the central record or from
        // noticing that the two differ.
        strong[central + 8] |= 0x40;
        if (*password != '\0') {
            damages.push_back({"strong encryption", strong});
        }
        Bytes compression = archive;
        compression[central + 10] = 99;
        damages.push_back({"unknown compression", compression});
        damages.push_back({"cut in half", Bytes(archive.begin(), archive.begin() + archive.size() / 2)});
        damages.push_back({"no archive", BytesOf("this is no zip archive at all")});
        damages.push_back({"empty", Bytes{}});
        // An end record alone is a well-formed archive without entries, so there is no first entry
        // to return.
        damages.push_back(
            {"end record only", Bytes{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
        for (const Damage& damage : damages) {
            Bytes content;
            EXPECT_FALSE(
                zip::UnzipFirstEntry(damage.bytes.data(), damage.bytes.size(), password, kAny, content))
                << damage.what << (*password ? " (encrypted)" : " (plain)");
        }
    }
}

// Archives of another maker: stored and deflated, with and without a password.
TEST_F(PasswordZipTest, ReadsInfoZipArchives) {
    const Bytes data = fwtest::Pattern(3000, 4);
    WriteBytes(folder_ / "image.bin", data);
    // -P sets a password, -9 deflates and -0 stores. The loop relies on the order: the first
    // element tells whether the form is encrypted, and the last is the level shown in a failure
    // message.
    const std::vector<std::vector<std::string>> forms = {
        {"-P", kPassword, "-9"}, {"-P", kPassword, "-0"}, {"-9"}, {"-0"}};
    for (const auto& form : forms) {
        // Info-ZIP's zip updates an archive that already exists, so the one from the previous form
        // has to go first.
        std::filesystem::remove(folder_ / "made.zip");
        std::vector<std::string> arguments = form;
        arguments.insert(arguments.end(), {"made.zip", "image.bin"});
        ASSERT_TRUE(enginetest::RunZip(arguments, folder_.Path()));
        Bytes content;
        EXPECT_TRUE(zip::UnzipFirstEntryFromFile(folder_ / "made.zip", form[0] == "-P" ? kPassword : "", kAny,
                                                 content));
        EXPECT_EQ(content, data) << form.back();
        // The wrong password is tried on the encrypted forms alone, because a plain entry needs
        // none and would not test anything.
        if (form[0] == "-P") {
            EXPECT_FALSE(zip::UnzipFirstEntryFromFile(folder_ / "made.zip", "other", kAny, content));
        }
    }
}

// Info-ZIP's unzip reads what the facade writes, with the password.
TEST_F(PasswordZipTest, InfoZipReadsOurArchives) {
    const Bytes data = fwtest::Pattern(4096, 5);
    WriteBytes(folder_ / "source.bin", data);
    ASSERT_TRUE(zip::ZipFileToFile(folder_ / "source.bin", folder_ / "ours.zip", kPassword));
    std::filesystem::create_directory(folder_ / "out");
    platform::SpawnOptions options;
    options.captureOutput = true;
    const platform::SpawnResult result = platform::Spawn(
        {"unzip", "-q", "-P", kPassword, folder_ / "ours.zip", "-d", folder_ / "out"}, options);
    // A tool that could not be started has no meaningful exit code, so this is checked first and
    // reports the start error instead.
    ASSERT_TRUE(result.started) << result.error;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ReadBytes(folder_ / "out/source.bin"), data);
}

TEST_F(PasswordZipTest, FileInAndFirstEntryOutUnderAnotherName) {
    const Bytes data = fwtest::Pattern(201, 6);
    std::filesystem::create_directory(folder_ / "in");
    std::filesystem::create_directory(folder_ / "out");
    WriteBytes(folder_ / "in/QVHDBInfo", data);
    // Both targets, this archive and later "renamed", exist beforehand with other content, so the
    // test also covers replacing a file.
    WriteBytes(folder_ / "archive.zip", BytesOf("an older file"));
    ASSERT_TRUE(zip::ZipFileToFile(folder_ / "in/QVHDBInfo", folder_ / "archive.zip", kPassword));
    const Bytes archive = ReadBytes(folder_ / "archive.zip");
    EXPECT_EQ(FirstLocalHeader(archive).name, "QVHDBInfo");  // file name only

    WriteBytes(folder_ / "out/renamed", BytesOf("replaced"));
    // The content goes to the name the caller gives; the entry's own name, "QVHDBInfo", does not
    // appear in the folder.
    ASSERT_TRUE(
        zip::UnzipFirstEntryToFile(folder_ / "archive.zip", folder_ / "out", "renamed", kPassword, kAny));
    EXPECT_EQ(ReadBytes(folder_ / "out/renamed"), data);
    EXPECT_FALSE(zip::UnzipFirstEntryToFile(folder_ / "archive.zip", folder_ / "out", "other", "bad", kAny));
    // The call with the wrong password must not leave an "other" behind, not even an empty one.
    EXPECT_EQ(fwtest::FolderEntries(folder_ / "out"), std::vector<std::string>{"renamed"});
    // Windows-style paths name the same files.
    Bytes content;
    EXPECT_TRUE(zip::UnzipFirstEntryFromFile(folder_.Path() + "\\archive.zip", kPassword, kAny, content));
}

// A whole-file read within a size is judged and read on one open, no further than the size judged.
TEST_F(PasswordZipTest, WholeFileReadWithinASizeReadsOnlyTheFileJudged) {
    const Bytes data = fwtest::Pattern(5000, 3);
    const std::string path = folder_ / "image.bin";
    // The first callable puts the 5000 bytes in place, and the second reports whether a read
    // returned exactly those. The limit of 1 << 20 is well above 5000, so size is no ground for a
    // refusal.
    fwtest::ExpectReadsOnlyTheCheckedFile(
        path, [&] { WriteBytes(path, data); },
        [&] {
            Bytes content;
            return zip::ReadWholeFile(path, content, 1 << 20) && content == data;
        });
}

TEST_F(PasswordZipTest, FolderTreeRoundTripLeavesLinksOut) {
    const std::string in = folder_ / "in";
    std::filesystem::create_directories(in + "/sub/deeper");
    std::filesystem::create_directories(in + "/empty");
    WriteBytes(in + "/top.txt", BytesOf("top"));
    WriteBytes(in + "/sub/a.bin", fwtest::Pattern(10000, 7));
    WriteBytes(in + "/sub/deeper/zero", Bytes{});
    WriteBytes(folder_ / "outside.txt", BytesOf("never packed"));
    ASSERT_EQ(symlink((folder_ / "outside.txt").c_str(), (in + "/link.txt").c_str()), 0);
    // This link points at the folder that contains the tree being packed. Following it would lead
    // back into "in" and pack the outside file as well.
    ASSERT_EQ(symlink(folder_.Path().c_str(), (in + "/sub/linkdir").c_str()), 0);

    // The archive is written beside "in" and not inside it, so it cannot become part of its own
    // content.
    ASSERT_TRUE(zip::ZipFolderToFile(in, folder_ / "tree.zip", kPassword));
    const std::string out = folder_ / "out";
    ASSERT_TRUE(zip::UnzipToFolder(folder_ / "tree.zip", out, kPassword, kAnyTotal));
    // The listings are compared as a whole, so a packed link.txt or linkdir would show up as an
    // extra name.
    EXPECT_EQ(fwtest::FolderEntries(out), (std::vector<std::string>{"empty", "sub", "top.txt"}));
    EXPECT_EQ(fwtest::FolderEntries(out + "/sub"), (std::vector<std::string>{"a.bin", "deeper"}));
    EXPECT_EQ(ReadBytes(out + "/top.txt"), BytesOf("top"));
    EXPECT_EQ(ReadBytes(out + "/sub/a.bin"), ReadBytes(in + "/sub/a.bin"));
    // A file without bytes and a folder without files carry no data, so they survive only if they
    // have entries of their own.
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/sub/deeper/zero"));
    EXPECT_TRUE(std::filesystem::is_directory(out + "/empty"));

    // The target folder must not even be created when the password is wrong.
    EXPECT_FALSE(zip::UnzipToFolder(folder_ / "tree.zip", folder_ / "wrong", "bad password", kAnyTotal));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "wrong"));
}

// Entry names come from outside: none may place a file outside the extraction folder, and a
// refused archive writes nothing at all.
TEST_F(PasswordZipTest, EntryNamesThatLeaveTheFolderAreRefused) {
    const Bytes data = BytesOf("payload");
    // Not all of these would escape: "a//b" and "./x" stay inside and "sub/.." is the folder
    // itself. Names with an empty, "." or ".." part are refused whatever they resolve to, with
    // backslashes counted as separators.
    for (const char* name :
         {"../evil", "/abs/evil", "a/../../evil", "a//b", "./x", "a\\..\\..\\evil", "sub/.."}) {
        Bytes archive;
        ASSERT_TRUE(zip::ZipBuffer(data.data(), data.size(), name, kPassword, archive)) << name;
        WriteBytes(folder_ / "bad.zip", archive);
        const std::string out = folder_ / "out";
        EXPECT_FALSE(zip::UnzipToFolder(folder_ / "bad.zip", out, kPassword, kAnyTotal)) << name;
        // The folder is shared by all the names, so a single one that got through would also fail
        // the later rounds.
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
        EXPECT_EQ(fwtest::FolderEntries(folder_.Path()), std::vector<std::string>{"bad.zip"}) << name;
    }
}

TEST_F(PasswordZipTest, ExtractionDoesNotFollowALinkInTheTarget) {
    const std::string in = folder_ / "in";
    std::filesystem::create_directories(in + "/sub");
    WriteBytes(in + "/sub/file", BytesOf("new"));
    ASSERT_TRUE(zip::ZipFolderToFile(in, folder_ / "tree.zip", kPassword));

    const std::string out = folder_ / "out";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(folder_ / "elsewhere");
    // The entry "sub/file" would land in "elsewhere" if the existing link were taken for the
    // folder "sub". The extraction has to fail and leave "elsewhere" empty.
    ASSERT_EQ(symlink((folder_ / "elsewhere").c_str(), (out + "/sub").c_str()), 0);
    EXPECT_FALSE(zip::UnzipToFolder(folder_ / "tree.zip", out, kPassword, kAnyTotal));
    EXPECT_TRUE(fwtest::FolderEntries(folder_ / "elsewhere").empty());
}

}  // namespace
