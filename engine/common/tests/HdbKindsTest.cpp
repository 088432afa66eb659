// The writer and mass-production HDB files and the common object's temporary-path and zip
// services. Archives are checked with Info-ZIP's unzip, so the format is checked by another
// implementation than the one that wrote it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/FusewrightHeaderBinFile.h"
#include "engine/hdb/FusewrightMassProductionHeaderBinFile.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/testing/EngineTestSupport.h"
#include "foundation/common/RiffFile.h"
#include "platform/Spawn.h"
#include "platform/TempDir.h"

using enginetest::Bytes;
using enginetest::WriteBytes;
using fwtest::ReadBytes;
namespace fs = std::filesystem;

namespace {

// The tests hold their own copies of both passwords. They are used to open the saved archives with
// unzip, and the first also builds archives that Load must accept, so a change of either password
// in the engine has to be repeated here.
constexpr char kWriterInfoPassword[] = "XK_DUNEMARROWS_TLV_QaE";
constexpr char kCodPassword[] = "TJ_NQXF_RSM_WoT";
// These ids are exactly four characters with no terminating zero, so they must not be passed to
// anything that expects a C string.
constexpr char kFormType[4] = {'Q', 'H', 'D', 'B'};
constexpr char kWriterChunk[4] = {'F', 'Z', 'C', 'K'};
constexpr char kMassProductionChunk[4] = {'F', 'Z', 'M', 'P'};

// Records are compared in their written form, which covers the stored layout and leaves out any
// padding the struct has in memory.
Bytes RecordBytes(const tagWriterInfoRecord& record) {
    Bytes bytes(tagWriterInfoRecord::kSize);
    record.WriteTo(bytes.data());
    return bytes;
}

// The data of one chunk of an HDB file.
Bytes ChunkOf(const std::string& hdbPath, const char id[4]) {
    // EXPECT is used throughout because ASSERT cannot return from a function that gives a value. A
    // missing chunk therefore records a failure and yields empty data, and the caller runs on.
    C_RiffFile riff;
    Bytes data;
    EXPECT_NE(riff.Open(hdbPath.c_str(), kFormType), 0);
    C_RiffChunk* chunk = riff.FindChunk(id);
    EXPECT_NE(chunk, nullptr);
    if (chunk != nullptr) {
        EXPECT_TRUE(engine::ReadChunkData(*chunk, data));
    }
    return data;
}

// An HDB file of a valid header and one more chunk, without an image.
void WriteHdbWithChunk(const std::string& path, const char id[4], const Bytes& data) {
    C_RiffFile riff;
    C_QVBinaryHeader header;
    // A failed ASSERT leaves only this helper. The calling test continues, so its next Load works
    // on whatever is at the path.
    ASSERT_NE(header.WriteHeaderChunk(riff, 0, 0, 1, 0, 0), 0);
    ASSERT_NE(engine::AddChunkData(riff, id, data), 0);
    ASSERT_NE(riff.Save(path.c_str(), kFormType), 0);
}

// Extracts the whole archive with Info-ZIP's unzip; true when it succeeds.
bool InfoZipExtract(const std::string& zipPath, const std::string& password, const std::string& folder) {
    fs::create_directories(folder);
    platform::SpawnOptions options;
    options.captureOutput = true;
    // The -o switch makes unzip overwrite existing files without asking, so a run never waits for
    // an answer. The arguments go as a list, so the password and paths need no quoting.
    const platform::SpawnResult result =
        platform::Spawn({"unzip", "-q", "-o", "-P", password, zipPath, "-d", folder}, options);
    // A missing unzip is recorded as a failure here. Otherwise the callers that expect false for a
    // wrong password would pass without any check having run.
    EXPECT_TRUE(result.started) << result.error;
    return result.started && result.exitCode == 0;
}

class HdbKindsTest : public enginetest::NoLeftoversTest {
protected:
    // A small image for the "bin " chunk of every file saved here.
    void SetUp() override { WriteBytes(image_, fwtest::Pattern(700, 1)); }

    // Must stay declared before image_, whose initializer uses it; members are built in order of
    // declaration.
    fwtest::TestFolder folder_{"hdbkinds"};
    const std::string image_ = folder_ / "image.bin";
};

// Saves a record that holds only its marker and one with its fields filled, then checks each in
// two ways: loaded back through the class, and unpacked by unzip from the raw chunk.
TEST_F(HdbKindsTest, WriterRecordTravelsAsTheOnlyEntryOfAnEncryptedArchive) {
    tagWriterInfoRecord markerOnly;
    markerOnly.byMarker = tagWriterInfoRecord::kMarker;
    CFusewrightHeaderBinFile filled;
    filled.SetWriterInfo(std::string(70, 'T').c_str(), 0x11223344, 0xA5A5A5A5, "data text");
    tagWriterInfoRecord full;
    filled.GetWriterInfoRecord(&full);
    // The marker is set by hand so that the second record carries a value of the test's choosing
    // through the save and load.
    full.byMarker = 0x7E;
    EXPECT_EQ(filled.GetWriterInfoText(), std::string(64, 'T'));  // cut to its field
    // Offset 0x41 is 65, which leaves 64 bytes for the text and one more before the first value.
    // Of 0x11223344 the lowest byte, 0x44, comes first.
    EXPECT_EQ(RecordBytes(full)[0x41], 0x44);                     // values little-endian

    for (const tagWriterInfoRecord& record : {markerOnly, full}) {
        // Without the cast the marker could be printed as a character instead of a number.
        SCOPED_TRACE(static_cast<int>(record.byMarker));
        const std::string hdb = folder_ / "writer.hdb";
        CFusewrightHeaderBinFile file;
        file.SetBinFilePath(image_.c_str());
        file.SetWriterInfoRecord(record);
        ASSERT_EQ(file.Save(hdb.c_str(), 1), 1);

        CFusewrightHeaderBinFile loaded;
        ASSERT_EQ(loaded.Load(hdb.c_str(), 0), 1);
        tagWriterInfoRecord back;
        loaded.GetWriterInfoRecord(&back);
        EXPECT_EQ(RecordBytes(back), RecordBytes(record));

        WriteBytes(folder_ / "fzck.zip", ChunkOf(hdb, kWriterChunk));
        const std::string out = folder_ / "out";
        fs::remove_all(out);
        EXPECT_FALSE(InfoZipExtract(folder_ / "fzck.zip", "wrong", out));
        // The refused run has already created the folder, and unzip can write a garbled file
        // before its checksum test fails. Clearing it makes the listing below show the good run
        // alone.
        fs::remove_all(out);
        ASSERT_TRUE(InfoZipExtract(folder_ / "fzck.zip", kWriterInfoPassword, out));
        EXPECT_EQ(fwtest::FolderEntries(out), std::vector<std::string>{"QVHDBInfo"});
        EXPECT_EQ(ReadBytes(out + "/QVHDBInfo"), RecordBytes(record));
    }
}

// The first entry is the record whatever its name: what it lacks is 0, what it has beyond 201
// bytes is ignored. A chunk that is missing or cannot be read fails and keeps the last record.
TEST_F(HdbKindsTest, WriterLoadTakesTheFirstEntryAndRefusesAMissingOrUnreadableChunk) {
    const std::string hdb = folder_ / "crafted.hdb";
    // One size on each side of the 201-byte record: 100 bytes must be followed by 101 zeros, and
    // of 300 bytes the last 99 must be dropped.
    for (size_t size : {size_t{100}, size_t{300}}) {
        SCOPED_TRACE(size);
        const Bytes content = fwtest::Pattern(size, 9);
        Bytes archive;
        ASSERT_TRUE(engine::zip::ZipBuffer(content.data(), content.size(), "another-name.dat",
                                           kWriterInfoPassword, archive));
        WriteHdbWithChunk(hdb, kWriterChunk, archive);
        CFusewrightHeaderBinFile file;
        ASSERT_EQ(file.Load(hdb.c_str(), 0), 1);
        tagWriterInfoRecord record;
        file.GetWriterInfoRecord(&record);
        Bytes expected(tagWriterInfoRecord::kSize, 0);
        std::copy_n(content.begin(), std::min(size, expected.size()), expected.begin());
        EXPECT_EQ(RecordBytes(record), expected);
    }

    Bytes wrongPassword;
    // The entry has the usual name, so the password is the only reason for Load to refuse it.
    ASSERT_TRUE(engine::zip::ZipBuffer("Q", 1, "QVHDBInfo", "other password", wrongPassword));
    // The base class saves a complete file with an image but no writer chunk, which gives the case
    // of the missing chunk.
    C_QVHeaderBinFile plain;
    plain.SetBinFilePath(image_.c_str());
    ASSERT_EQ(plain.Save((folder_ / "plain.hdb").c_str(), 1), 1);
    WriteHdbWithChunk(folder_ / "wrong.hdb", kWriterChunk, wrongPassword);
    // As long as a bare record but no archive, so a loader that took unzipped bytes would be
    // caught.
    WriteHdbWithChunk(folder_ / "nozip.hdb", kWriterChunk, Bytes(201, 'Q'));
    for (const char* name : {"plain.hdb", "wrong.hdb", "nozip.hdb"}) {
        SCOPED_TRACE(name);
        CFusewrightHeaderBinFile file;
        tagWriterInfoRecord kept;
        // A recognisable value set before the load; a failing Load that cleared or overwrote the
        // record would change it.
        kept.byMarker = 0x33;
        file.SetWriterInfoRecord(kept);
        EXPECT_EQ(file.Load((folder_ / name).c_str(), 0), 0);
        tagWriterInfoRecord record;
        file.GetWriterInfoRecord(&record);
        EXPECT_EQ(record.byMarker, 0x33);
    }
}

TEST_F(HdbKindsTest, MassProductionBlockCarriesTheZippedCodFile) {
    CFusewrightMassProductionHeaderBinFile empty;
    EXPECT_EQ(empty.GetCodFile(), "");
    EXPECT_EQ(empty.SetCodFile((folder_ / "missing.cod").c_str()), 0);

    const std::string hdb = folder_ / "mp.hdb";
    empty.SetBinFilePath(image_.c_str());
    ASSERT_EQ(empty.Save(hdb.c_str(), 1), 1);
    // The block is five 32-bit values, here all 0, and then the archive. That nothing follows them
    // also shows that the failed SetCodFile above stored nothing.
    EXPECT_EQ(ChunkOf(hdb, kMassProductionChunk), Bytes(20, 0));

    const Bytes cod = fwtest::Pattern(3000, 4);
    WriteBytes(folder_ / "lot.cod", cod);
    CFusewrightMassProductionHeaderBinFile file;
    file.SetBinFilePath(image_.c_str());
    ASSERT_EQ(file.SetCodFile((folder_ / "lot.cod").c_str()), 1);
    ASSERT_EQ(file.Save(hdb.c_str(), 1), 1);

    const Bytes chunk = ChunkOf(hdb, kMassProductionChunk);
    ASSERT_GT(chunk.size(), 20u);
    // Bytes are promoted to int before the shift. Only the top one needs the cast, since 0x80
    // shifted by 24 does not fit in a signed 32-bit int.
    const uint32_t value0 = chunk[0] | chunk[1] << 8 | chunk[2] << 16 | static_cast<uint32_t>(chunk[3]) << 24;
    // The first value is the length of the archive, which is the chunk without its 20 bytes of
    // values.
    EXPECT_EQ(value0, chunk.size() - 20);
    EXPECT_EQ(Bytes(chunk.begin() + 4, chunk.begin() + 20), Bytes(16, 0));
    WriteBytes(folder_ / "cod.zip", Bytes(chunk.begin() + 20, chunk.end()));
    ASSERT_TRUE(InfoZipExtract(folder_ / "cod.zip", kCodPassword, folder_ / "out"));
    // The entry is the bare file name, without the folder the file was read from.
    EXPECT_EQ(fwtest::FolderEntries(folder_ / "out"), std::vector<std::string>{"lot.cod"});
    EXPECT_EQ(ReadBytes(folder_ / "out/lot.cod"), cod);

    CFusewrightMassProductionHeaderBinFile loaded;
    ASSERT_EQ(loaded.Load(hdb.c_str(), 0), 1);
    EXPECT_EQ(loaded.GetValue(0), value0);
    EXPECT_EQ(loaded.GetCodData(), Bytes(chunk.begin() + 20, chunk.end()));
    const std::string extracted = loaded.GetCodFile();
    // parent_path drops the trailing slash that PrivateTempDir has, so it is added back for the
    // comparison.
    EXPECT_EQ(fs::path(extracted).parent_path().string() + "/", platform::PrivateTempDir());
    EXPECT_EQ(ReadBytes(extracted), cod);
    // GetCodFile unpacks to a real file that outlives the object, so the test has to delete it.
    unlink(extracted.c_str());
}

// A block must hold every byte its values describe, counted in 64 bits; a refused chunk leaves the
// block as it was.
TEST_F(HdbKindsTest, MassProductionLoadRefusesBlocksThatDescribeMoreThanTheChunk) {
    struct Case {
        const char* name;
        size_t size;
        uint32_t values[5];
        bool loads;
    };
    // Values not listed are 0. With an archive length of 10 the chunk needs 20 + 10 = 30 bytes, so
    // 29 fails and 30 loads. One byte of padding raises the need to 31, so 30 is then too short.
    // At 64 bytes the 34 left over are accepted.
    const Case cases[] = {
        {"empty", 0, {}, false},
        {"short of the values", 19, {}, false},
        {"values only", 20, {}, true},
        {"archive one byte short", 29, {10}, false},
        {"archive exactly", 30, {10}, true},
        {"padding described but missing", 30, {10, 1}, false},
        {"sum wraps in 32 bits", 40, {8, 0xFFFFFFF0u, 0x20}, false},
        {"bytes to spare", 64, {10}, true},
    };
    const Bytes cod = fwtest::Pattern(500, 2);
    WriteBytes(folder_ / "keep.cod", cod);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes chunk = fwtest::Pattern(c.size, 3);
        // Writes only values that fit whole, lowest byte first. A chunk of 19 bytes gets four of
        // them and keeps pattern bytes in the last three; an empty chunk gets none.
        for (size_t i = 0; i < 5 && 4 * i + 4 <= chunk.size(); ++i) {
            for (size_t k = 0; k < 4; ++k) {
                chunk[4 * i + k] = static_cast<uint8_t>(c.values[i] >> (8 * k));
            }
        }
        const std::string hdb = folder_ / "block.hdb";
        WriteHdbWithChunk(hdb, kMassProductionChunk, chunk);
        CFusewrightMassProductionHeaderBinFile file;
        // The object starts with an archive of its own, so a refused load has something to
        // preserve.
        ASSERT_EQ(file.SetCodFile((folder_ / "keep.cod").c_str()), 1);
        const Bytes before = file.GetCodData();
        ASSERT_EQ(file.Load(hdb.c_str(), 0), c.loads ? 1 : 0);
        if (c.loads) {
            EXPECT_EQ(file.GetValue(0), c.values[0]);
            // The archive ends where the first value says, so spare bytes of the chunk must not
            // appear in it.
            EXPECT_EQ(file.GetCodData(), Bytes(chunk.begin() + 20, chunk.begin() + 20 + c.values[0]));
        } else {
            EXPECT_EQ(file.GetCodData(), before);
            // SetCodFile had set the first value to the archive's length, and both must survive
            // the refusal together.
            EXPECT_EQ(file.GetValue(0), before.size());
        }
    }
}

TEST_F(HdbKindsTest, ZipServicesRoundTripAndNeverLeaveAStaleArchive) {
    CFusewrightCommon common;
    const Bytes record = fwtest::Pattern(201, 8);
    WriteBytes(folder_ / "QVHDBInfo", record);
    const std::string archive = folder_ / "info.zip";
    WriteBytes(archive, Bytes(50, 'x'));  // replaced
    ASSERT_EQ(
        common.EncryptFileToZipFile(C_CLString((folder_ / "QVHDBInfo").c_str()), archive.c_str(), "pw-1"), 1);
    fs::create_directory(folder_ / "other");
    // The output takes the name given by the caller, not that of the entry, and a wrong password
    // must not leave a partial file under it.
    EXPECT_EQ(common.DecryptFileFromZipFile(archive.c_str(), (folder_ / "other").c_str(), "renamed", "pw-2"),
              0);
    EXPECT_FALSE(fs::exists(folder_ / "other/renamed"));
    ASSERT_EQ(common.DecryptFileFromZipFile(archive.c_str(), (folder_ / "other").c_str(), "renamed", "pw-1"),
              1);
    EXPECT_EQ(ReadBytes(folder_ / "other/renamed"), record);
    EXPECT_TRUE(InfoZipExtract(archive, "pw-1", folder_ / "unzipped"));
    EXPECT_EQ(ReadBytes(folder_ / "unzipped/QVHDBInfo"), record);

    // The archive from the successful call still exists at this point. A missing source must
    // remove it, so that a caller cannot mistake the old archive for a new one.
    EXPECT_EQ(common.EncryptFileToZipFile((folder_ / "missing").c_str(), archive.c_str(), "pw-1"), 0);
    EXPECT_FALSE(fs::exists(archive));

    const std::string tree = folder_ / "tree";
    fs::create_directories(tree + "/sub");
    WriteBytes(tree + "/a.bin", record);
    WriteBytes(tree + "/sub/b.bin", Bytes{1, 2, 3});
    ASSERT_EQ(common.EncryptFolderToZipFile(tree.c_str(), archive.c_str(), "pw-3"), 1);
    // Entries are relative to the packed folder: a.bin and sub/b.bin come out directly, with no
    // leading "tree".
    ASSERT_TRUE(InfoZipExtract(archive, "pw-3", folder_ / "tree-out"));
    EXPECT_EQ(ReadBytes(folder_ / "tree-out/a.bin"), record);
    EXPECT_EQ(ReadBytes(folder_ / "tree-out/sub/b.bin"), (Bytes{1, 2, 3}));
    // Again a good archive is in place first, so its absence afterwards shows that the failed call
    // removed it.
    EXPECT_EQ(common.EncryptFolderToZipFile((folder_ / "no-folder").c_str(), archive.c_str(), "pw-3"), 0);
    EXPECT_FALSE(fs::exists(archive));

    const std::string written = folder_ / "buffer.bin";
    EXPECT_EQ(common.WriteBufferToFile(written.c_str(), nullptr, 4), 0);
    EXPECT_FALSE(fs::exists(written));
    ASSERT_EQ(common.WriteBufferToFile(written.c_str(), record.data(), 201), 1);
    // The shorter second write must replace the 201 bytes of the first; without truncation the
    // file would keep its old length.
    ASSERT_EQ(common.WriteBufferToFile(written.c_str(), record.data(), 7), 1);
    EXPECT_EQ(ReadBytes(written), Bytes(record.begin(), record.begin() + 7));
}

// Fresh paths lie in the private folder and are never handed out twice, even before the first
// one is created.
TEST_F(HdbKindsTest, TemplateFilePathsAreFreshAndPrivate) {
    CFusewrightCommon common;
    const std::string folder = common.GetTemplatePath();
    EXPECT_EQ(folder, platform::PrivateTempDir());
    // The prefix check below joins the folder and the file name directly, so the slash has to be
    // part of the folder.
    ASSERT_EQ(folder.back(), '/');
    const std::string first = common.GetTemplateFilePath("wmp");
    const std::string second = common.GetTemplateFilePath("wmp");
    // Only the second path gets a file. The third request must thus avoid one path that exists and
    // one that was merely handed out.
    WriteBytes(second, Bytes{1});
    const std::string third = common.GetTemplateFilePath("bin");
    for (const std::string& path : {first, second, third}) {
        SCOPED_TRACE(path);
        // The third path was requested with "bin" and still has to start with "wmp", so the
        // argument does not choose the prefix.
        EXPECT_EQ(path.rfind(folder + "wmp", 0), 0u);
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    }
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(third));
    unlink(second.c_str());
}

}  // namespace
